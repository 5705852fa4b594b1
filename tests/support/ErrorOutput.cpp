/*
 * Points file descriptor 2 at a temporary file until Restore, which puts back the descriptor saved
 * by dup.
 */
#include "tests/support/ErrorOutput.h"

#include <cstdio>
#include <unistd.h>

namespace ludora::test {

ErrorOutput::ErrorOutput() {
    m_file.open();
    // Flushing first keeps earlier buffered text out of the file.
    std::fflush(stderr);
    m_saved = dup(STDERR_FILENO);
    dup2(m_file.handle(), STDERR_FILENO);
}

ErrorOutput::~ErrorOutput() {
    Restore();
}

QString ErrorOutput::Text() {
    std::fflush(stderr);
    m_file.seek(0);
    return QString::fromLocal8Bit(m_file.readAll());
}

void ErrorOutput::Restore() {
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
}

} // namespace ludora::test
