// Every text a window and everything in it show or read out, hidden parts
// included: captions, titles, tips, accessible names, items, headers, cells,
// tabs, message boxes, and every action of its menus. The language tests
// walk it for text left untranslated.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>
#include <vector>

namespace karune::testing {

// One text, and where: "objectName (Class) what".
struct Shown {
  // An object without a name gives an empty first part, leaving " (QLabel) text".
  QString where;
  QString text;
};

// Two passes fill one list: widgets first, then actions. Duplicates are kept, since each entry
// records a place as well as a text.
inline std::vector<Shown> TextsOf(QWidget& top) {
  std::vector<Shown> out;
  // Takes a QObject so that widgets and actions share it, and drops empty texts, so no entry has
  // an empty text.
  const auto add = [&out](const QObject* o, const char* what, const QString& text) {
    if (text.isEmpty()) return;
    // A QLabel named Label1 gives "Label1 (QLabel) text". The class is the runtime one, not the
    // static type of the pointer.
    out.push_back({o->objectName() + QStringLiteral(" (") +
                       QString::fromLatin1(o->metaObject()->className()) + QStringLiteral(") ") +
                       QString::fromLatin1(what),
                   text});
  };
  // The search is recursive and includes hidden children but not top itself, which is why top is
  // put in front.
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* w : widgets) {
    add(w, "title", w->windowTitle());
    add(w, "tooltip", w->toolTip());
    add(w, "status tip", w->statusTip());
    add(w, "what's this", w->whatsThis());
    add(w, "accessible name", w->accessibleName());
    add(w, "accessible description", w->accessibleDescription());
    if (auto* l = qobject_cast<QLabel*>(w)) add(w, "text", l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) add(w, "text", b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) add(w, "group title", g->title());
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      add(w, "text", e->text());
      add(w, "placeholder", e->placeholderText());
    }
    // QTextEdit and QPlainTextEdit are not related by inheritance, so each needs its own cast.
    // Plain text leaves out markup.
    if (auto* e = qobject_cast<QTextEdit*>(w)) add(w, "text", e->toPlainText());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) add(w, "text", e->toPlainText());
    if (auto* m = qobject_cast<QMenu*>(w)) add(w, "menu title", m->title());
    if (auto* bar = qobject_cast<QStatusBar*>(w)) add(w, "message", bar->currentMessage());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < c->count(); ++i) add(w, "item", c->itemText(i));
    }
    if (auto* t = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < t->count(); ++i) {
        add(w, "tab", t->tabText(i));
        add(w, "tab tooltip", t->tabToolTip(i));
      }
    }
    // List items are not QObjects, so the child search cannot find them and they are read by
    // index.
    if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i) {
        add(w, "item", list->item(i)->text());
        add(w, "item tooltip", list->item(i)->toolTip());
      }
    }
    if (auto* t = qobject_cast<QTableWidget*>(w)) {
      for (int c = 0; c < t->columnCount(); ++c) {
        // Null for a column whose header was never set.
        if (const QTableWidgetItem* h = t->horizontalHeaderItem(c)) {
          add(w, "header", h->text());
          add(w, "header tooltip", h->toolTip());
        }
        // Runs inside the column loop, so cells follow their own header; with no rows the headers
        // are still collected.
        for (int r = 0; r < t->rowCount(); ++r) {
          // A cell that was never given an item is null.
          if (const QTableWidgetItem* it = t->item(r, c)) add(w, "cell", it->text());
        }
      }
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      add(w, "text", box->text());
      add(w, "informative text", box->informativeText());
    }
  }
  // Actions are not widgets, so the first pass misses them. The search goes down through menus, so
  // submenu entries owned there are found too.
  for (QAction* a : top.findChildren<QAction*>()) {
    add(a, "text", a->text());
    // Qt derives an unset tooltip or icon text from the action's text without its mnemonic:
    // "&Open" alone yields "&Open", "Open" and "Open", three entries for one string.
    add(a, "tooltip", a->toolTip());
    add(a, "status tip", a->statusTip());
    add(a, "what's this", a->whatsThis());
    add(a, "icon text", a->iconText());
  }
  return out;
}

}  // namespace karune::testing
