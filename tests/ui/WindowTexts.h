/*
 * Gathers the texts of a widget and its whole subtree into a set and then sorts them, so the
 * result depends neither on the order of the widgets nor on how often a text occurs. Hidden
 * widgets count too, since visibility is not asked for.
 */
#pragma once
// Every text a window shows of itself: titles, menus, actions and their
// prompts, labels, buttons, tabs, list items. One a line, sorted, without
// repeats, as a snapshot can hold them.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace virko::uitest {

inline QStringList WindowTexts(const QWidget& top) {
    QSet<QString> texts;
    auto add = [&texts](const QString& s) {
        // One entry must stay one line, so a line break becomes the two characters \n; the copy is
        // needed because replace() works in place.
        if (!s.isEmpty()) texts.insert(QString(s).replace(QLatin1Char('\n'), QLatin1String("\\n")));
    };
    QList<QWidget*> widgets = top.findChildren<QWidget*>();
    // findChildren() leaves out the widget it is called on.
    widgets.prepend(const_cast<QWidget*>(&top));
    for (QWidget* w : widgets) {
        if (w->isWindow()) add(w->windowTitle());
        add(w->toolTip());
        add(w->statusTip());
        for (QAction* a : w->actions()) {
            add(a->text());
            add(a->statusTip());
            // An action without a tool tip of its own reports its text without the mnemonic mark:
            // "&Open" gives "Open", which would only double the entry.
            if (a->toolTip() != QString(a->text()).remove(QLatin1Char('&'))) add(a->toolTip());
        }
        if (auto* m = qobject_cast<QMenu*>(w)) add(m->title());
        if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) add(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) add(g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w)) add(e->placeholderText());
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) add(t->tabText(i));
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
        if (auto* l = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i) add(l->item(i)->text());
    }
    QStringList out(texts.begin(), texts.end());
    out.sort();
    return out;
}

}  // namespace virko::uitest
