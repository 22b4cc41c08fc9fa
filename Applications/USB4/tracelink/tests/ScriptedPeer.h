#pragma once
// A peer for the client's own tests: takes one connection on 127.0.0.1, keeps every request
// frame and answers each with the next scripted bytes; past the script it reads on in silence.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "benchsim/analyzer/LoopbackListener.h"

class ScriptedPeer
{
public:
    struct Reply {
        std::string bytes;
        // Closes the connection once the bytes are out.
        bool closeAfter = false;
    };

    explicit ScriptedPeer(std::vector<Reply> replies);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t Port() const { return m_listener.port(); }
    // Whole frames as they came, tag and length included.
    std::vector<std::string> Frames() const;
    // The request texts of those frames.
    std::vector<std::string> Requests() const;

    // A response frame: the 4-byte big-endian length, then the text.
    static std::string Framed(std::string_view text);
    static Reply Answer(std::string_view json) { return {Framed(json), false}; }

private:
    void Serve(std::vector<Reply> replies);

    LoopbackListener m_listener{0};
    mutable std::mutex m_mutex;
    int m_client = -1;
    std::vector<std::string> m_frames;
    std::thread m_thread;
};
