#include "platform/CommandLine.h"

namespace ludora::platform {

QStringList SplitCommandLine(const QString& commandLine) {
    QStringList words;
    QString word;
    // A quote starts a word even when nothing follows, so "" stands for an
    // empty argument.
    bool inWord = false;
    bool quoted = false;
    for (const QChar c : commandLine) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

} // namespace ludora::platform
