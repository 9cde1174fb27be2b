/*
 * Lets the user edit a two-column grid of update folders and programs, which is a working copy
 * until save() stores it. LoadConfig fills the grid from Config.ini; adding, editing and deleting
 * rows touch only the grid. save() puts the rows into the loaded ini, prepares each accepted
 * folder on the share and writes Config.ini last. UpdateProxy goes by the folders in Config.ini
 * and not by the grid, so unsaved rows have no effect there.
 */
#include "ui/f_update.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ini_file.h"
#include "core/panel_texts.h"
#include "ui/panel_widgets.h"

namespace pt = qh::paneltexts;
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
      // A typed program name stays in its cell and is not added to the pick list.
      combo->setInsertPolicy(QComboBox::NoInsert);
      for (const qh::PickEntry& e : qh::pickList()) combo->addItem(u8(e.entry));
      // currentTextChanged fires for typing as well as picking. commitData is a non-const signal
      // and createEditor a const method, hence the const_cast.
      connect(combo, &QComboBox::currentTextChanged, this, [this, combo] {
        emit const_cast<UpdateGridDelegate*>(this)->commitData(combo);
      });
      return combo;
    }
    auto* edit = new QLineEdit(parent);
    // textEdited comes from the user's typing only, not from setText, so filling the editor
    // commits nothing.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
      emit const_cast<UpdateGridDelegate*>(this)->commitData(edit);
    });
    return edit;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString value = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // Without the blocker setCurrentText would fire currentTextChanged and commit the value just
      // read from the model.
      const QSignalBlocker block(combo);
      combo->setCurrentText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      // Each keystroke is committed, and the view answers the model's change by calling this
      // again; setting an equal text would throw the cursor to the end while the user types in the
      // middle.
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

TUpdateConfig::TUpdateConfig(qh::Session& session, FrameHost& host, QWidget* parent) : TPanel(session, host, parent) {
  setObjectName(QStringLiteral("TUpdateConfig"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 4, 6, 4);

  sgUpdate = new QTableWidget(0, 2, this);
  sgUpdate->setObjectName(QStringLiteral("sgUpdate"));
  sgUpdate->setHorizontalHeaderLabels({u8(pt::ColVerzeichnis), u8(pt::ColProgramm)});
  sgUpdate->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  sgUpdate->verticalHeader()->setVisible(false);
  sgUpdate->verticalHeader()->setDefaultSectionSize(22);
  sgUpdate->setSelectionMode(QAbstractItemView::SingleSelection);
  sgUpdate->setEditTriggers(QAbstractItemView::AllEditTriggers);
  sgUpdate->setItemDelegate(new UpdateGridDelegate(sgUpdate));
  row->addWidget(sgUpdate, 1);

  auto* buttons = new QVBoxLayout();
  buttons->setSpacing(2);
  btnNeu = button(this, "btnNeu", pt::Neu, pt::HintNeu);
  btnLoeschen = button(this, "btnLoeschen", pt::Loeschen, pt::HintLoeschen);
  btnSpeichern = button(this, "btnSpeichern", pt::Speichern, pt::HintUpdSpeichern);
  btnUpdaten = button(this, "btnUpdaten", pt::Updaten, pt::HintUpdaten);
  for (QPushButton* b : {btnNeu, btnLoeschen, btnSpeichern, btnUpdaten}) buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);

  connect(btnNeu, &QPushButton::clicked, this, &TUpdateConfig::btnNeuClick);
  connect(btnLoeschen, &QPushButton::clicked, this, &TUpdateConfig::btnLoeschenClick);
  connect(btnSpeichern, &QPushButton::clicked, this, &TUpdateConfig::btnSpeichernClick);
  connect(btnUpdaten, &QPushButton::clicked, this, &TUpdateConfig::btnUpdatenClick);
}

void TUpdateConfig::appendRow(const qh::FolderRow& r) {
  const int n = sgUpdate->rowCount();
  sgUpdate->insertRow(n);
  sgUpdate->setItem(n, kColFolder, new QTableWidgetItem(QString::fromStdString(r.folder)));
  sgUpdate->setItem(n, kColProgram, new QTableWidgetItem(QString::fromStdString(r.program)));
  // the first folder row is current, as in a grid with a fixed title row
  if (sgUpdate->currentRow() < 0) sgUpdate->setCurrentCell(0, kColFolder);
}

std::vector<qh::FolderRow> TUpdateConfig::rows() {
  std::vector<qh::FolderRow> out;
  for (int r = 0; r < sgUpdate->rowCount(); ++r)
    out.push_back({cellText(sgUpdate, r, kColFolder), cellText(sgUpdate, r, kColProgram)});
  return out;
}

void TUpdateConfig::LoadConfig() {
  guarded([&] {
    qh::IniFile* ini = session().ConfigIni();
    if (!ini) return;
    const auto loaded = qh::readUpdaterRows(*ini);
    // Cleared only after the rows were read, so an exception while reading leaves the grid as it
    // was.
    sgUpdate->setRowCount(0);
    for (const auto& r : loaded) appendRow(r);
  });
}

// The panel counts as active with at least one row in the grid, saved or not.
void TUpdateConfig::StatusUpdate() {
  guarded([&] { host().SetFrameState(this, u8(pt::TitleUpdate), sgUpdate->rowCount() > 0); });
}

void TUpdateConfig::UpdateProxy() {
  guarded([&] {
    qh::IniFile* ini = session().ConfigIni();
    if (!ini) return;
    // An unsafe folder is passed over silently here; save() is where the user is told.
    for (const std::string& folder : qh::savedFolders(*ini))
      if (qh::folderIsSafe(folder)) session().WriteProxyIni(qh::folderIniPath(folder), false);
  });
}

void TUpdateConfig::btnNeuClick() {
  guarded([&] { appendRow({"", pt::Keines}); });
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
  qh::IniFile* ini = session().ConfigIni();
  if (!ini) return;
  const std::vector<qh::FolderRow> list = rows();
  // Changes only the loaded ini; the file on the share is written by saveConfigIni after the loop.
  qh::writeUpdaterRows(*ini, list);
  std::vector<std::string> refused;
  try {
    for (const qh::FolderRow& r : list) {
      const std::string folder = qh::normalizeFolder(r.folder);
      if (!qh::folderIsSafe(folder)) {
        // One bad folder does not stop the others; it is collected for a single message at the
        // end.
        refused.push_back(folder);
        continue;
      }
      session().ensureShareDir(qh::folderPath(folder));
      const std::string file = qh::folderIniPath(folder);
      qh::IniFile updater = session().openUpdaterIni(file);
      qh::applyFolderSettings(updater, r.program);
      // WriteProxyIni gets the path and not this object, so the settings have to be in the file
      // before it runs.
      updater.save();
      session().WriteProxyIni(file, false);
    }
  } catch (...) {
    // The loop stopped half way: drop the erased and partly rewritten [UPDATER]
    // so that no later save of Config.ini writes it.
    session().reloadConfigIni();
    throw;
  }
  // Reached only when no folder threw; folders prepared before a failure keep their files.
  session().saveConfigIni();
  if (!refused.empty()) {
    std::string msg = pt::MsgBadFolder;
    for (std::size_t i = 0; i < refused.size(); ++i) msg += (i ? ", " : "") + refused[i];
    session().Message(msg);
  }
}

void TUpdateConfig::btnSpeichernClick() {
  guarded([&] { save(); });
}

void TUpdateConfig::btnUpdatenClick() {
  guarded([&] {
    // If save() throws, guarded() ends the handler and the script is not started; refused folders
    // alone do not stop it.
    save();
    session().run(qh::Command{"/Quayhand/client_update.sh"});
  });
}
