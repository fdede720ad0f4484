#include "IniFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTextCodec>

namespace {

QString Utf8Key(const QString& key)
{
    bool wide = false;
    for (const QChar c : key) {
        if (c.unicode() > 0xff)
            return key; // decoded already (an escaped key)
        wide = wide || c.unicode() > 0x7f;
    }
    if (!wide)
        return key;
    const QByteArray bytes = key.toLatin1();
    QTextCodec::ConverterState state;
    const QString decoded = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 ? decoded : key;
}

} // namespace

IniFile::IniFile(const QString& path)
    : m_path(path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        qDebug() << "IniFile, no such file:" << path;
        return;
    }
    if (info.size() > kMaxFileBytes) {
        qWarning() << "[ERROR] IniFile, file too large and not read:" << path << ",size:" << info.size();
        return;
    }
    QSettings settings(path, QSettings::IniFormat);
    // The files are UTF-8 (the update message is Chinese text); the ini
    // reader would take them for Latin-1.
    settings.setIniCodec("UTF-8");
    if (settings.status() != QSettings::NoError)
        qWarning() << "[ERROR] IniFile, malformed file, reading what it can:" << path;
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        const QVariant raw = settings.value(key);
        // The ini reader decodes only the values with the codec; a key in
        // the file's own UTF-8 (a server node's name) comes out as Latin-1.
        const QString name = Utf8Key(key);
        // An unquoted "," turns a value into a list; the text had commas.
        const QString value
            = raw.type() == QVariant::StringList ? raw.toStringList().join(QLatin1Char(',')) : raw.toString();
        if (value.size() > kMaxValueChars) {
            qWarning() << "[ERROR] IniFile, value too long and dropped, key:" << name.left(200)
                       << ",length:" << value.size();
            m_rejected.insert(name);
            continue;
        }
        m_values.insert(name, value);
    }
    m_loaded = true;
}
