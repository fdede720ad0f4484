#include "RecordPathText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QMimeData>
#include <QStyle>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The path's pieces that a line may end after: each folder with its
// separator, the file's name last.
QStringList Pieces(const QString& path)
{
    QStringList pieces;
    int start = 0;
    for (int i = 0; i < path.size(); ++i) {
        if (IsSeparator(path.at(i))) {
            pieces << path.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < path.size())
        pieces << path.mid(start);
    return pieces;
}

// A piece wider than a line, cut where its words allow, else between its
// characters (never inside one a font draws as one).
QStringList CutPiece(const QString& piece, const QFontMetrics& metrics, int width)
{
    QVector<int> words;
    QTextBoundaryFinder wordEnds(QTextBoundaryFinder::Line, piece);
    while (wordEnds.toNextBoundary() > 0)
        words << wordEnds.position();
    QStringList lines;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, piece);
    int start = 0;
    int last = 0;
    while (characters.toNextBoundary() > 0) {
        const int end = characters.position();
        if (last > start && metrics.horizontalAdvance(piece.mid(start, end - start)) > width) {
            int cut = last;
            for (int word : words) {
                if (word > start && word <= last)
                    cut = word;
            }
            lines << piece.mid(start, cut - start);
            start = cut;
        }
        last = end;
    }
    lines << piece.mid(start);
    return lines;
}

} // namespace

RecordPathText::RecordPathText(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QStringList RecordPathText::FolderLines(const QString& path, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& piece : Pieces(path)) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + piece) <= width) {
            line += piece;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        QStringList cut = CutPiece(piece, metrics, width);
        line = cut.takeLast();
        lines << cut;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

void RecordPathText::SetPath(const QString& path, int width, int mostLines)
{
    m_path = path;
    ensurePolished();
    // The text's cursor takes a pixel or two beside the longest line.
    const int room = width - 2 * int(std::ceil(document()->documentMargin() + frameWidth())) - 4;
    QStringList lines = FolderLines(path, fontMetrics(), room);
    const bool scrolls = lines.size() > mostLines;
    if (scrolls)
        lines
            = FolderLines(path, fontMetrics(), room - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_breaks.clear();
    int at = 0;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        at += lines.at(i).size();
        m_breaks << at + i;
    }
    setPlainText(lines.join(QLatin1Char('\n')));
}

int RecordPathText::HeightOfLines(int lines) const
{
    // The edit takes a line that reaches its last pixel row as cut off.
    qreal height = 2 * (document()->documentMargin() + frameWidth()) + 1;
    QTextBlock block = document()->firstBlock();
    for (int i = 0; i < lines && block.isValid(); ++i, block = block.next())
        height += document()->documentLayout()->blockBoundingRect(block).height();
    return int(std::ceil(height));
}

QMimeData* RecordPathText::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    // A place in the shown text, as a place in the path.
    auto inPath = [this](int shown) {
        int before = 0;
        for (int at : m_breaks)
            before += at < shown ? 1 : 0;
        return shown - before;
    };
    const int start = inPath(cursor.selectionStart());
    const int end = inPath(cursor.selectionEnd());
    auto* data = new QMimeData;
    data->setText(m_path.mid(start, end - start));
    return data;
}
