#include "console/ui/f_update.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "console/core/IniFile.hpp"
#include "console/core/PanelTexts.hpp"
#include "console/ui/PanelWidgets.hpp"

namespace qh {

namespace pt = paneltexts;
using namespace panelui;

namespace {

constexpr int kColFolder = 0;
constexpr int kColProgram = 1;

// Free text in "Verzeichnis", an editable pick list in "Programm". Every edit
// reaches the model at once, so a click on "Speichern" never loses the text of
// a cell that is still being edited.
class UpdateGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    if (index.column() == kColProgram) {
      auto* combo = new QComboBox(parent);
      combo->setObjectName(QStringLiteral("pickList"));
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      for (const PickEntry& e : pickList()) combo->addItem(u8(e.entry));
      connect(combo, &QComboBox::currentTextChanged, this,
              [this, combo] { emit const_cast<UpdateGridDelegate*>(this)->commitData(combo); });
      return combo;
    }
    auto* edit = new QLineEdit(parent);
    connect(edit, &QLineEdit::textEdited, this,
            [this, edit] { emit const_cast<UpdateGridDelegate*>(this)->commitData(edit); });
    return edit;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString value = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // The list opens on the cell's entry; a text that is no entry stays as typed.
      const QSignalBlocker block(combo);
      const int entry = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
      combo->setCurrentIndex(entry);
      if (entry < 0) combo->setEditText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      if (edit->text() != value) edit->setText(value);
    }
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor))
      model->setData(index, combo->currentText(), Qt::EditRole);
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
      model->setData(index, edit->text(), Qt::EditRole);
  }
};

std::string cellText(const QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* item = grid->item(row, col);
  return item ? item->text().toStdString() : std::string();
}

}  // namespace

TUpdateConfig::TUpdateConfig(Session& session, FrameHost& host, QWidget* parent) : TPanel(session, host, parent) {
  setObjectName(QStringLiteral("TUpdateConfig"));
  auto* row = new QHBoxLayout(this);
  setPanelMargins(row);

  sgUpdate = new QTableWidget(0, 2, this);
  sgUpdate->setObjectName(QStringLiteral("sgUpdate"));
  sgUpdate->setHorizontalHeaderLabels({u8(pt::kColVerzeichnis), u8(pt::kColProgramm)});
  sgUpdate->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // both titles in one weight, whichever column holds the current cell
  sgUpdate->horizontalHeader()->setHighlightSections(false);
  sgUpdate->verticalHeader()->setVisible(false);
  sgUpdate->verticalHeader()->setDefaultSectionSize(22);
  sgUpdate->setSelectionMode(QAbstractItemView::SingleSelection);
  sgUpdate->setEditTriggers(QAbstractItemView::AllEditTriggers);
  sgUpdate->setItemDelegate(new UpdateGridDelegate(sgUpdate));
  row->addWidget(sgUpdate, 1);

  auto* buttons = new QVBoxLayout();
  btnNeu = button(this, "btnNeu", pt::kNeu, pt::kHintNeu);
  btnLoeschen = button(this, "btnLoeschen", pt::kLoeschen, pt::kHintLoeschen);
  btnSpeichern = button(this, "btnSpeichern", pt::kSpeichern, pt::kHintUpdSpeichern);
  btnUpdaten = button(this, "btnUpdaten", pt::kUpdaten, pt::kHintUpdaten);
  for (QPushButton* b : {btnNeu, btnLoeschen, btnSpeichern, btnUpdaten}) buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);

  connect(btnNeu, &QPushButton::clicked, this, &TUpdateConfig::btnNeuClick);
  connect(btnLoeschen, &QPushButton::clicked, this, &TUpdateConfig::btnLoeschenClick);
  connect(btnSpeichern, &QPushButton::clicked, this, &TUpdateConfig::btnSpeichernClick);
  connect(btnUpdaten, &QPushButton::clicked, this, &TUpdateConfig::btnUpdatenClick);
}

void TUpdateConfig::appendRow(const FolderRow& r) {
  const int n = sgUpdate->rowCount();
  sgUpdate->insertRow(n);
  sgUpdate->setItem(n, kColFolder, new QTableWidgetItem(QString::fromStdString(r.folder)));
  sgUpdate->setItem(n, kColProgram, new QTableWidgetItem(QString::fromStdString(r.program)));
  // the first folder row is current, as in a grid with a fixed title row
  if (sgUpdate->currentRow() < 0) sgUpdate->setCurrentCell(0, kColFolder);
}

std::vector<FolderRow> TUpdateConfig::rows() {
  std::vector<FolderRow> out;
  for (int r = 0; r < sgUpdate->rowCount(); ++r)
    out.push_back({cellText(sgUpdate, r, kColFolder), cellText(sgUpdate, r, kColProgram)});
  return out;
}

void TUpdateConfig::LoadConfig() {
  guarded([&] {
    IniFile* ini = session().ConfigIni();
    if (!ini) return;
    const auto loaded = readUpdaterRows(*ini);
    sgUpdate->setRowCount(0);
    for (const auto& r : loaded) appendRow(r);
  });
}

void TUpdateConfig::StatusUpdate() {
  guarded([&] { host().SetFrameState(this, u8(pt::kTitleUpdate), sgUpdate->rowCount() > 0); });
}

void TUpdateConfig::UpdateProxy() {
  guarded([&] {
    IniFile* ini = session().ConfigIni();
    if (!ini) return;
    for (const std::string& folder : savedFolders(*ini))
      if (folderIsSafe(folder)) session().WriteProxyIni(folderIniPath(folder), false);
  });
}

void TUpdateConfig::btnNeuClick() {
  guarded([&] { appendRow({"", pt::kKeines}); });
}

void TUpdateConfig::btnLoeschenClick() {
  guarded([&] {
    const int r = sgUpdate->currentRow();
    // currentRow() is -1 when no cell is current, for instance in an empty grid.
    if (r < 0 || r >= sgUpdate->rowCount()) return;
    const std::string question = "Zeile \"" + cellText(sgUpdate, r, kColFolder) + "\" löschen?";
    if (session().Confirm(question)) sgUpdate->removeRow(r);
  });
}

void TUpdateConfig::save() {
  IniFile* ini = session().ConfigIni();
  if (!ini) return;
  const std::vector<FolderRow> list = rows();
  writeUpdaterRows(*ini, list);
  std::vector<std::string> refused;
  try {
    for (const FolderRow& r : list) {
      const std::string folder = normalizeFolder(r.folder);
      if (!folderIsSafe(folder)) {
        refused.push_back(folder);
        continue;
      }
      session().ensureShareDir(folderPath(folder));
      const std::string file = folderIniPath(folder);
      IniFile updater = session().openUpdaterIni(file);
      applyFolderSettings(updater, r.program);
      updater.save();
      session().WriteProxyIni(file, false);
    }
  } catch (...) {
    // The loop stopped half way: drop the erased and partly rewritten [UPDATER]
    // so that no later save of Config.ini writes it.
    session().reloadConfigIni();
    throw;
  }
  session().saveConfigIni();
  if (!refused.empty()) {
    std::string msg = pt::kMsgBadFolder;
    for (std::size_t i = 0; i < refused.size(); ++i) msg += (i ? ", " : "") + refused[i];
    session().message(msg);
  }
}

void TUpdateConfig::btnSpeichernClick() {
  guarded([&] { save(); });
}

void TUpdateConfig::btnUpdatenClick() {
  guarded([&] {
    save();
    session().run(Command{"/Quayhand/client_update.sh"});
  });
}

}  // namespace qh
