#pragma once

// Accordion: a column of items, each a caption (30 px high) over its page. Only the open
// item shows its page, at the page's own fixed height; the later captions follow directly
// below it and the space left over stays below the last caption. When the column is higher
// than the view, the view scrolls instead of squeezing the page.

#include <QList>
#include <QScrollArea>
#include <QString>

class QButtonGroup;
class QPushButton;
class QVBoxLayout;

namespace qh {

class Accordion : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kCaptionHeight = 30;

  explicit Accordion(QWidget* parent = nullptr);

  // Adds an item whose page is `height` pixels high and opens it; returns its index.
  // The accordion takes ownership of the page.
  int addItem(QWidget* page, const QString& caption, int height);

  int count() const { return static_cast<int>(items_.size()); }
  int currentIndex() const { return current_; }
  // Opens item `index` and closes the others; an index outside the list does nothing.
  void setCurrentIndex(int index);
  QString itemText(int index) const;
  void setItemText(int index, const QString& text);
  // -1 when `page` is no item's page.
  int indexOf(const QWidget* page) const;
  QWidget* widget(int index) const;
  QPushButton* caption(int index) const;

 signals:
  void currentChanged(int index);

 private:
  struct Item {
    QPushButton* caption;
    QWidget* page;
  };

  QWidget* column_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QButtonGroup* group_ = nullptr;
  QList<Item> items_;
  int current_ = -1;
};

}  // namespace qh
