#pragma once

// Small builders for the panels' controls: every control gets its object name
// and hint, so tests find it by name. Also the UTF-8 text conversion all of ui uses.

#include <string>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace qh::panelui {

// One width for every edit field of the pages and panels, a narrower one for the
// five-digit port fields; the space a wide screen adds stays right of the controls.
inline constexpr int kEditWidth = 240;
inline constexpr int kPortWidth = 80;

// A panel's content margins: small, since a panel is exactly its design height high.
// Spacing between controls is left to the style.
inline void setPanelMargins(QLayout* layout) {
  layout->setContentsMargins(6, 2, 6, 2);
}

inline QString u8(const char* s) {
  return QString::fromUtf8(s);
}
inline QString u8(const std::string& s) {
  return QString::fromStdString(s);
}
inline std::string editText(const QLineEdit* e) {
  return e->text().toStdString();
}
inline void setEditText(QLineEdit* e, const std::string& s) {
  e->setText(QString::fromStdString(s));
}

inline QPushButton* button(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(u8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(u8(hint));
  return b;
}

inline QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* c = new QCheckBox(u8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setToolTip(u8(hint));
  return c;
}

// A labelled line edit in row `row` of a grid (label in column col, edit in col + 1).
inline QLineEdit* labelledEdit(QWidget* parent, QGridLayout* grid, int row, int col, const char* name,
                               const char* label, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setFixedWidth(kEditWidth);
  e->setObjectName(QString::fromLatin1(name));
  e->setToolTip(u8(hint));
  auto* l = new QLabel(u8(label), parent);
  l->setBuddy(e);
  grid->addWidget(l, row, col);
  grid->addWidget(e, row, col + 1);
  return e;
}

inline void makePassword(QLineEdit* e) {
  e->setEchoMode(QLineEdit::Password);
  e->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

}  // namespace qh::panelui
