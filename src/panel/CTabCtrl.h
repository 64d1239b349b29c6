#pragma once
// A tab control: a row of tabs over a framed display area. The pages are its
// children; whoever owns it places them in DisplayRect() and shows the one of
// the selected tab.

#include <QWidget>

class QTabBar;
class QStyleOptionTabWidgetFrame;

namespace virko {

class CTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTabCtrl(QWidget* parent = nullptr);

    int InsertItem(int index, const QString& text);
    int GetCurSel() const;
    void SetCurSel(int index);
    // The part below the tabs and inside the frame, in this control's coordinates.
    QRect DisplayRect() const;
    QTabBar* TabBar() const { return m_pTabBar; }

signals:
    void selChange(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void InitFrameOption(QStyleOptionTabWidgetFrame& opt) const;

    QTabBar* m_pTabBar;
};

}  // namespace virko
