#pragma once
// CDUTInfo: the identity of the device under test in certification mode, kept in the
// system-wide settings of the application.
#include "groundwork/SafeString.h"

class CDUTInfo
{
public:
    explicit CDUTInfo(bool load);

    void Load();
    void RetrieveAllFromRegistry();
    void Save();
    void Clear();
    void ResetMembers();
    bool DUTIsValid() const;
    CSafeString MakeDisplayString() const;

    CSafeString m_TID;
    CSafeString m_TestBed;
    CSafeString m_RoomNumber;
    CSafeString m_Comments;
};
