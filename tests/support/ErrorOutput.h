#pragma once

#include <QString>
#include <QTemporaryFile>

namespace ludora::test {

// What this process writes to its error output meanwhile, as the cabinet
// session's log would keep it. The output is its own again once this goes.
class ErrorOutput {
public:
    ErrorOutput();
    ~ErrorOutput();
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;

    QString Text();

private:
    void Restore();
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace ludora::test
