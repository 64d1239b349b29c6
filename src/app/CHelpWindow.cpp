/*
 * A dialog that shows a built-in HTML guide in a text browser above a single Close button. The
 * constructor fills the browser once from Guide(), so a change of language afterwards does not
 * reach a window that already exists.
 */
#include "CHelpWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace virko {

CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("ReadVIRKO 使用说明"));
    m_pBrowser = new QTextBrowser(this);
    // A click on a link must not replace the guide with another page.
    m_pBrowser->setOpenLinks(false);
    m_pBrowser->setHtml(Guide());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pBrowser);
    layout->addWidget(buttons);
    resize(560, 520);
}

QString CHelpWindow::Guide() {
    // One text per part, so that a change of one leaves the others' translations alone.
    const QString parts[] = {
        tr("<h3>窗口</h3><p>左上是词组的静态显示（切分框画在这里），左下是动态显示（按书写的过程回放）；"
           "右上是常规信息、检索和突显三页，右下是词组的信息。F6 和 Shift+F6 在窗格之间切换。</p>"),
        tr("<h3>打开数据</h3><p>文件 → 打开IDX文件（Ctrl+O），或者把一个 .IDX 文件拖到窗口上，"
           "或者在文件 → 最近打开中选择。别的窗口已经打开的数据，或者不能写入的数据，只能查看。</p>"),
        tr("<h3>浏览</h3><p>Ctrl+P 上一个词组，Ctrl+N 下一个；Ctrl+S 静态显示，Ctrl+D 动态显示；"
           "Ctrl+= 放大，Ctrl+- 缩小。检索页按内容、OSW号或检索号查找词组。"
           "显示检查窗口把整套数据按页列出，右键菜单删除、恢复、修改或添加样本。</p>"),
        tr("<h3>切分</h3><p>Ctrl+E 进入切分状态，在左上窗格里为每个字拖一个框；右键移动最后一个框最近的边，"
           "在框内双击确定它，右键双击重新开始。Ctrl+A 由识别器给出所有的框。"
           "Ctrl+Z 撤销，Ctrl+Y 重做。Ctrl+N 记录这些框并转到下一个词组。</p>"),
        tr("<h3>其他</h3><p>F1 打开这份说明，Ctrl+Q 退出。样本词表 VIRKO2008-SampleWords.OSW 让添加和修改时"
           "编号与文字对应；找不到时可以在文件 → 选择样本词表…中选择。</p>"),
    };
    // The parts are joined in array order with no separator; each starts with its own heading,
    // which keeps them apart.
    QString html;
    for (const QString& p : parts) html += p;
    return html;
}

}  // namespace virko
