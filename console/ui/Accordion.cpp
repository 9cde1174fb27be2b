#include "console/ui/Accordion.hpp"

#include <QButtonGroup>
#include <QFont>
#include <QPushButton>
#include <QVBoxLayout>

namespace qh {

namespace {

// Gradient captions; setCurrentIndex makes the open item's caption bold.
constexpr const char* kCaptionStyle =
    "QPushButton#accordionCaption {"
    "  text-align: left; padding-left: 6px;"
    "  border: 1px solid #9aa5b1; border-radius: 2px;"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, stop:1 #d4dbe2);"
    "}"
    "QPushButton#accordionCaption:checked {"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef4fb, stop:1 #b9cde2); }";

}  // namespace

Accordion::Accordion(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_ = new QWidget(this);
  column_->setObjectName(QStringLiteral("accordionColumn"));
  column_->setStyleSheet(QString::fromLatin1(kCaptionStyle));
  layout_ = new QVBoxLayout(column_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addStretch(1);  // the leftover space, below the last caption
  setWidget(column_);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  connect(group_, &QButtonGroup::idClicked, this, &Accordion::setCurrentIndex);
}

int Accordion::addItem(QWidget* page, const QString& text, int height) {
  const int index = count();
  auto* button = new QPushButton(text, column_);
  button->setObjectName(QStringLiteral("accordionCaption"));
  button->setCheckable(true);
  button->setFixedHeight(kCaptionHeight);
  button->setFocusPolicy(Qt::TabFocus);
  group_->addButton(button, index);
  page->setParent(column_);
  page->setFixedHeight(height);
  page->hide();
  // before the stretch, which stays last
  layout_->insertWidget(layout_->count() - 1, button);
  layout_->insertWidget(layout_->count() - 1, page);
  items_.append({button, page});
  setCurrentIndex(index);
  return index;
}

void Accordion::setCurrentIndex(int index) {
  if (index < 0 || index >= count()) return;
  for (int i = 0; i < count(); ++i) {
    items_[i].caption->setChecked(i == index);
    QFont font = items_[i].caption->font();
    font.setBold(i == index);
    items_[i].caption->setFont(font);
    items_[i].page->setVisible(i == index);
  }
  if (index == current_) return;
  current_ = index;
  ensureWidgetVisible(items_[index].caption, 0, 0);
  emit currentChanged(index);
}

QString Accordion::itemText(int index) const {
  return index >= 0 && index < count() ? items_[index].caption->text() : QString();
}

void Accordion::setItemText(int index, const QString& text) {
  if (index >= 0 && index < count()) items_[index].caption->setText(text);
}

int Accordion::indexOf(const QWidget* page) const {
  for (int i = 0; i < count(); ++i)
    if (items_[i].page == page) return i;
  return -1;
}

QWidget* Accordion::widget(int index) const {
  return index >= 0 && index < count() ? items_[index].page : nullptr;
}

QPushButton* Accordion::caption(int index) const {
  return index >= 0 && index < count() ? items_[index].caption : nullptr;
}

}  // namespace qh
