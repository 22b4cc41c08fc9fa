#include "conformkit/log/TextOutputter.h"

std::shared_mutex TextOutputter::m_TextOutputMutex;
std::atomic<std::thread::id> TextOutputter::m_MainThread{};

TextOutputter::TextOutputter() : m_pOutputBuffer(std::make_unique<COutputBuffer>())
{
    m_MainThread = std::this_thread::get_id();
}

TextOutputter::~TextOutputter() = default;
