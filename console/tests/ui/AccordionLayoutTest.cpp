// Geometry of the window as the operator sees it: the accordion's captions and open
// item, controls that keep apart, fields that line up from page to page, and Qt's own
// texts in German.
#include <memory>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "console/tests/ui/WindowTest.hpp"
#include "console/ui/Accordion.hpp"
#include "console/ui/PanelWidgets.hpp"
#include "console/ui/Translations.hpp"

using namespace qh;
using namespace qh::test;

namespace {

class LayoutTest : public WindowTest {
 protected:
  TServerSteuerung& shown(QSize size) {
    TServerSteuerung& w = window();
    if (!started_) {
      w.FormCreate();
      started_ = true;
    }
    w.resize(size);
    w.show();
    settle();
    return w;
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Panels in accordion order with their design heights.
  std::vector<std::pair<TPanel*, int>> panels() {
    TServerSteuerung& w = window();
    return {{w.mdFirebird, 40}, {w.mdTLSProxy, 40}, {w.mdVarnok, 208}, {w.mdVarnokWeb, 118}, {w.mdFilora, 40},
            {w.mdHttpApp, 162}, {w.mdUpdate, 138},  {w.mdAgent, 79},   {w.mdShell, 40}};
  }
  // Visible controls below scope in window coordinates: ours by object name, labels by buddy.
  std::vector<std::pair<QString, QRect>> controls(QWidget* scope) {
    std::vector<std::pair<QString, QRect>> out;
    for (QWidget* c : scope->findChildren<QWidget*>()) {
      if (!c->isVisibleTo(&window())) continue;
      auto* label = qobject_cast<QLabel*>(c);
      const bool ours =
          !c->objectName().isEmpty() && (qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                                         qobject_cast<QComboBox*>(c) || qobject_cast<QTableWidget*>(c));
      if (!ours && !(label && label->buddy())) continue;
      out.emplace_back(label ? label->text() : c->objectName(), QRect(c->mapTo(&window(), QPoint(0, 0)), c->size()));
    }
    return out;
  }
  void expectApart(QWidget* scope) {
    const auto list = controls(scope);
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j)
        EXPECT_FALSE(list[i].second.adjusted(-1, -1, 1, 1).intersects(list[j].second))
            << list[i].first.toStdString() << " touches " << list[j].first.toStdString();
  }

 private:
  bool started_ = false;
};

TEST_F(LayoutTest, CaptionsAre30HighAndTheOpenItemIsItsPanelsDesignHeightPlus3) {
  TServerSteuerung& w = shown({1025, 662});
  Accordion* acc = w.module();
  const auto list = panels();
  ASSERT_EQ(acc->count(), int(list.size()));
  for (int open = 0; open < acc->count(); ++open) {
    SCOPED_TRACE(acc->itemText(open).toStdString());
    acc->setCurrentIndex(open);
    settle();
    EXPECT_EQ(acc->caption(0)->y(), 0);
    for (int i = 0; i < acc->count(); ++i) {
      EXPECT_EQ(acc->caption(i)->height(), 30);
      EXPECT_EQ(acc->caption(i)->font().bold(), i == open);
      EXPECT_EQ(acc->widget(i)->isVisible(), i == open);
      const int below = acc->caption(i)->y() + 30;
      if (i == open) {
        QWidget* item = acc->widget(i);
        EXPECT_EQ(item->height(), list[i].second + 3);
        EXPECT_EQ(list[i].first->height(), list[i].second + 3);
        EXPECT_EQ(item->y(), below);
        if (i + 1 < acc->count()) {
          EXPECT_EQ(acc->caption(i + 1)->y(), item->y() + item->height());
        }
      } else if (i + 1 < acc->count()) {
        EXPECT_EQ(acc->caption(i + 1)->y(), below);
      }
    }
    // the space left over stays below the last caption
    EXPECT_LT(acc->caption(acc->count() - 1)->geometry().bottom(), acc->viewport()->height());
    EXPECT_EQ(acc->verticalScrollBar()->maximum(), 0);
  }
}

TEST_F(LayoutTest, AWindowTooLowForTheOpenPanelScrollsInsteadOfSqueezingIt) {
  TServerSteuerung& w = shown({1025, 400});
  Accordion* acc = w.module();
  acc->setCurrentIndex(2);  // Varnok, the highest panel
  settle();
  EXPECT_EQ(acc->widget(2)->height(), 208 + 3);
  EXPECT_EQ(acc->caption(3)->y(), acc->widget(2)->geometry().bottom() + 1);
  EXPECT_GT(acc->verticalScrollBar()->maximum(), 0);
  acc->verticalScrollBar()->setValue(acc->verticalScrollBar()->maximum());
  settle();
  EXPECT_TRUE(acc->viewport()->rect().contains(
      acc->caption(acc->count() - 1)->geometry().translated(0, -acc->verticalScrollBar()->value())));
}

TEST_F(LayoutTest, EveryPanelFitsItsHeightAndNoControlsTouch) {
  for (const QSize size : {QSize(1025, 662), QSize(1920, 1080)}) {
    TServerSteuerung& w = shown(size);
    SCOPED_TRACE(size.width());
    const auto list = panels();
    for (int i = 0; i < w.module()->count(); ++i) {
      SCOPED_TRACE(w.module()->itemText(i).toStdString());
      w.module()->setCurrentIndex(i);
      settle();
      EXPECT_LE(list[i].first->minimumSizeHint().height(), list[i].second + 3)
          << "the panel's controls would be squeezed";
      expectApart(list[i].first);
    }
    for (int p = 0; p < w.pageControl()->count(); ++p) {
      w.pageControl()->setCurrentIndex(p);
      settle();
      SCOPED_TRACE(w.pageControl()->tabText(p).toStdString());
      expectApart(w.pageControl()->widget(p));
    }
  }
}

TEST_F(LayoutTest, FieldsKeepOneWidthAndStartAtTheSamePlaceOnEveryPage) {
  TServerSteuerung& w = shown({1920, 1080});
  auto x = [&](const char* name) {
    QWidget* e = edit(name);
    return e->mapTo(&w, QPoint(0, 0)).x();
  };
  for (int p = 0; p < w.pageControl()->count(); ++p) {
    w.pageControl()->setCurrentIndex(p);
    settle();
  }
  EXPECT_EQ(x("edServer"), x("edProxyHost"));
  EXPECT_EQ(x("edServer"), x("edAdresse"));
  EXPECT_EQ(x("edBenutzer"), x("edProxyBenutzer"));
  EXPECT_EQ(x("edBenutzer"), x("edDNS"));
  for (int i = 0; i < w.module()->count(); ++i) w.module()->setCurrentIndex(i);
  for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
    if (e->objectName().isEmpty()) continue;  // inside other widgets
    SCOPED_TRACE(e->objectName().toStdString());
    EXPECT_EQ(e->width(), e->objectName().endsWith("Port") ? panelui::kPortWidth : panelui::kEditWidth);
  }
}

TEST(QtTextsTest, EditFieldMenusAndStandardButtonsAreGerman) {
  ensureQApp();
  QLineEdit field;
  field.setText("x");
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text().section('\t', 0, 0).remove('&');
  EXPECT_EQ(texts, (QStringList{QString::fromUtf8("Rückgängig"), "Wiederherstellen", "Ausschneiden", "Kopieren",
                                QString::fromUtf8("Einfügen"), QString::fromUtf8("Löschen"),
                                QString::fromUtf8("Alles auswählen")}));
  QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Abbrechen");
  EXPECT_EQ(box.button(QDialogButtonBox::Close)->text().remove('&'), QString::fromUtf8("Schließen"));
}

TEST(QtTextsTest, MissingOrBrokenTranslationsLeaveTheTextsAndReportIt) {
  ensureQApp();
  QTemporaryDir empty, broken;
  QFile junk(broken.filePath("qtbase_de.qm"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a translation file");
  junk.close();
  const int before = QApplication::instance()->children().size();
  EXPECT_FALSE(loadGermanQtTexts(*QApplication::instance(), {empty.path(), broken.path(), QString()}));
  EXPECT_EQ(QApplication::instance()->children().size(), before) << "no translator left behind";
}

}  // namespace
