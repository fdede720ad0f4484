#pragma once

#include <QPlainTextEdit>
#include <QVector>

class QFontMetrics;

// A file's whole path, read-only and selectable, its lines broken only
// after a folder's separator: a folder's name is never cut in two unless
// it alone is wider than a line. Copying gives the path as it is, without
// the line breaks. GUI thread.
class RecordPathText : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit RecordPathText(QWidget* parent = nullptr);

    // Shows path in lines that fit the edit at width pixels; beyond
    // mostLines lines it scrolls, its scroll bar beside them.
    void SetPath(const QString& path, int width, int mostLines);
    // The height that shows the first `lines` lines whole (a line of
    // Chinese may be taller than one in the widget's own font).
    int HeightOfLines(int lines) const;
    QString GetPath() const { return m_path; }

    // The path cut into lines of at most width pixels, each ending after a
    // separator ('/' or '\') but the last; a name wider than a line is cut
    // after one of its words, else between its characters.
    static QStringList FolderLines(const QString& path, const QFontMetrics& metrics, int width);

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString m_path;
    // Where the shown text has a line break the path has not.
    QVector<int> m_breaks;
};
