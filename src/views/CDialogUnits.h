#pragma once
// Dialog-template units to pixels, for one dialog font: x by a quarter of the
// font's average character width, y by an eighth of its character height.
// The average width is that of the 52 letters A-Z a-z divided by 52, rounded
// half up, which is how dialog base units are computed from a dialog font.

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace virko {

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }
    int X(int du) const;
    int Y(int du) const;
    QPoint Point(int x, int y) const { return {X(x), Y(y)}; }
    QSize Size(int cx, int cy) const { return {X(cx), Y(cy)}; }
    // Position and size are converted separately, as a template's controls are.
    QRect Rect(int x, int y, int cx, int cy) const { return {Point(x, y), Size(cx, cy)}; }

    // The first installed family of those a template's font goes by, or an
    // installed Simplified Chinese font (the templates' texts are Chinese).
    static QFont DialogFont(const QStringList& families, int pointSize);

private:
    int m_nBaseX;
    int m_nBaseY;
};

}  // namespace virko
