#pragma once
// Sets a Boolean switch for a scope and puts the earlier value back, however
// the scope ends (the control port's allow switches).

class SwitchScope
{
public:
    SwitchScope(bool& flag, bool value) : m_flag(flag), m_earlier(flag) { m_flag = value; }
    ~SwitchScope() { m_flag = m_earlier; }
    SwitchScope(SwitchScope const&) = delete;
    SwitchScope& operator=(SwitchScope const&) = delete;

private:
    bool& m_flag;
    bool m_earlier;
};
