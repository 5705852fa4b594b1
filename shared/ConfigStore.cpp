#include "shared/ConfigStore.h"

#include "shared/DataSet.h"
#include "shared/DbError.h"
#include "shared/DbStatement.h"

namespace ludora {

void SetUpConfigDataSet(DataSet& dataSet, ConfigAccess access) {
    if (access == ConfigAccess::ReadOnly) {
        dataSet.SetSelectSql(QryConfigSelect);
        return;
    }
    dataSet.SetSelectSql(DtsConfigSelect);
    dataSet.SetInsertSql(DtsConfigInsert);
    dataSet.SetModifySql(DtsConfigModify);
    dataSet.SetDeleteSql(DtsConfigDelete);
    dataSet.SetRefreshSql(DtsConfigRefresh);
}

void SetUpSystemsDataSet(DataSet& dataSet, ConfigAccess access) {
    if (access == ConfigAccess::ReadOnly) {
        dataSet.SetSelectSql(QrySystemsSelect);
        return;
    }
    dataSet.SetSelectSql(DtsSystemsSelect);
    dataSet.SetInsertSql(DtsSystemsInsert);
    dataSet.SetModifySql(DtsSystemsModify);
    dataSet.SetDeleteSql(DtsSystemsDelete);
    dataSet.SetRefreshSql(DtsSystemsRefresh);
    dataSet.SetGenerator(QStringLiteral("ID"), QString::fromLatin1(SystemsGenerator), 1);
}

bool MayChangeConfig(Database& db) {
    try {
        // Rights are checked when a statement runs, even one that touches no row.
        DbStatement(db, QStringLiteral("update CONFIG set WIDTH = WIDTH where 1 = 0")).Run({});
        return true;
    } catch (const DbError& e) {
        if (e.ConnectionLost())
            throw;
        return !QString::fromUtf8(e.what()).contains(QLatin1String("no permission"));
    }
}

QStringList SplitExtensionList(const QString& text) {
    QStringList entries;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n' || c == ';') {
            entries.append(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == ';'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        entries.append(line);
    return entries;
}

QString JoinExtensionList(const QStringList& entries) {
    QString text;
    for (const QString& entry : entries)
        text += entry + QStringLiteral("\r;");
    return text;
}

} // namespace ludora
