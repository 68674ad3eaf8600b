/*
 * Checks that a form's texts can be collected into a language file and replaced from one by
 * control name. OrderScreen builds the form, QtLangScreen lists its named controls with their
 * kinds, and doscreenparse moves texts between the form and the records held by langmessdefn. The
 * last argument of langmessdefn picks the direction: true collects from the screen, false applies
 * the file to it. Records are keyed by kind and object name, as in label_Namelab, so renaming a
 * control here means changing the expected keys too.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <string>

#include "base/langfile.h"
#include "base/ui/labelededit.h"
#include "base/ui/langscreen.h"
#include "base/ui/radiogroup.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::TempDir;

// Written files must start with these three bytes, and a file read with them in front must still
// yield its first record, label_Namelab.
const std::string Bom = "\xEF\xBB\xBF";

// A screen with one control of every kind the language files know.
struct OrderScreen {
  // Declared first because the controls below take its address as their parent; Qt then deletes
  // them together with the form.
  QWidget form;
  QLabel* name = new QLabel("Name", &form);
  ClickLabel* test = new ClickLabel("Test", &form);
  // Gets no object name in the constructor, so the walk leaves it out and its text stays as it is.
  QLabel* unnamed = new QLabel("no name", &form);
  // The walk lists this label as Notelab, yet write mode produces no record for its text in
  // braces.
  QLabel* note = new QLabel("{runtime note}", &form);
  QPushButton* ok = new QPushButton("&OK", &form);
  QGroupBox* options = new QGroupBox("Options", &form);
  QCheckBox* urgent = new QCheckBox("Urgent", options);
  QRadioButton* right = new QRadioButton("Right", options);
  LabeledEdit* city = new LabeledEdit("City", &form);
  QLineEdit* ref = new QLineEdit("R1", &form);
  RadioGroup* side = new RadioGroup("Side", &form);
  RadioGroup* eye = new RadioGroup("Eye", &form);
  QTreeWidget* jobs = new QTreeWidget(&form);
  QListWidget* notes = new QListWidget(&form);
  QPlainTextEdit* memo = new QPlainTextEdit("line 1\nline 2", &form);
  QTabWidget* pages = new QTabWidget(&form);
  // Has no parent until addTab() in the constructor hands it over to pages.
  QWidget* mainpage = new QWidget;
  QLabel* pagelabel = new QLabel("On page", mainpage);
  QFrame* top = new QFrame(&form);
  QComboBox* kind = new QComboBox(&form);
  QDialog* sub = new QDialog(&form);

  OrderScreen() {
    form.setObjectName("Orderfrm");
    name->setObjectName("Namelab");
    test->setObjectName("Testlab");
    note->setObjectName("Notelab");
    ok->setObjectName("Okbtn");
    options->setObjectName("Optgb");
    urgent->setObjectName("Urgentchk");
    right->setObjectName("Rightrb");
    city->setObjectName("Cityed");
    city->setText("Paris");
    ref->setObjectName("Refed");
    side->setObjectName("Siderg");
    side->setItems({"Right", "Left"});
    // A choice other than the first lets the read test see that replacing the item texts keeps the
    // selection.
    side->setItemIndex(1);
    eye->setObjectName("Eyerg");
    // The line break inside the first item is written with the same bar that separates items,
    // giving One|line|Two.
    eye->setItems({"One\nline", "Two"});
    jobs->setObjectName("Jobslv");
    jobs->setHeaderLabels({"Job", "Date", "Status"});
    notes->setObjectName("Noteslb");
    notes->addItems({"a", "b"});
    memo->setObjectName("Notesmemo");
    pages->setObjectName("Pages");
    mainpage->setObjectName("Mainpage");
    pages->addTab(mainpage, "Main");
    pagelabel->setObjectName("Pagelab");
    top->setObjectName("Toppnl");
    // A QFrame has no text of its own, so the panel's caption is held in a dynamic property.
    top->setProperty("caption", "Top");
    kind->setObjectName("Kindcb");
    kind->setEditable(true);
    kind->addItems({"Single", "Bifocal"});
    sub->setObjectName("Subdlg");
    sub->setWindowTitle("Sub");
  }
};

// A composite control is listed once with several kinds, as in Cityed:label+edit. A tab goes under
// the name of its page, so Mainpage appears with the kind tabs while Pages itself is absent, as is
// the form the walk starts from.
TEST(LangScreen, WalkFindsNamedControlsWithTheirKinds) {
  OrderScreen s;
  QtLangScreen view(&s.form);
  std::vector<std::string> found;
  for (int i = 0; i < view.componentcount(); ++i) {
    std::string kinds;
    for (const std::string& k : view.componentkinds(i)) kinds += (kinds.empty() ? "" : "+") + k;
    found.push_back(view.componentname(i) + ":" + kinds);
  }
  // Sorting keeps the expected list independent of the order in which the walk meets the controls.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "Cityed:label+edit", "Eyerg:radio+radio-items", "Jobslv:listview", "Kindcb:combo",
                       "Mainpage:tabs", "Namelab:label", "Notelab:label", "Noteslb:listbox", "Notesmemo:memo",
                       "Okbtn:button", "Optgb:group", "Pagelab:label", "Refed:edit", "Rightrb:radio-button",
                       "Siderg:radio+radio-items", "Subdlg:form", "Testlab:label", "Toppnl:panel",
                       "Urgentchk:check"}));
}

TEST(LangScreen, WriteModeCollectsTheScreenTexts) {
  TempDir dir;
  // Differs from the screen's "Name" on purpose of the check: the stored text has to win over the
  // one on the form.
  dir.write("lang_files/Default_Orders.lang", "label_Namelab=Full name\r\n");
  OrderScreen s;
  {
    // The enclosing block ends the life of mess before the file is read back, so whatever its
    // destructor writes is included.
    langmessdefn mess("Orderfrm", dir.path(), "Orders", "", true);
    mess.langrec->readlangfile("Orders", "");
    doscreenparse(mess, &s.form);
  }
  // Keys come in byte order, where a hyphen sorts before an underscore, so radio-items_Siderg
  // precedes radio_Eyerg. Contents of edits, memos, list boxes and combos are not collected,
  // although read mode accepts records for them.
  EXPECT_EQ(TempDir::read(dir.path() + "lang_files/Default_Orders.lang"),
            Bom +
                "button_Okbtn=&OK\r\n"
                "check_Urgentchk=Urgent\r\n"
                "form_Subdlg=Sub\r\n"
                "group_Optgb=Options\r\n"
                "label_Cityed=City\r\n"
                "label_Namelab=Full name\r\n"
                "label_Pagelab=On page\r\n"
                "label_Testlab=Test\r\n"
                "listview_Jobslv=Job|Date|Status\r\n"
                "panel_Toppnl=Top\r\n"
                "radio-button_Rightrb=Right\r\n"
                "radio-items_Eyerg=One|line|Two\r\n"
                "radio-items_Siderg=Right|Left\r\n"
                "radio_Eyerg=Eye\r\n"
                "radio_Siderg=Side\r\n"
                "tabs_Mainpage=Main\r\n");
}

TEST(LangScreen, ReadModeTranslatesTheScreenByName) {
  TempDir dir;
  dir.write("lang_files/fr_Orders.lang",
            Bom +
                "label_Namelab=Nom\r\n"
                "label_Testlab=Essai\r\n"
                "button_Okbtn=&Valider\r\n"
                "group_Optgb=Options de commande\r\n"
                "check_Urgentchk=Urgent !\r\n"
                "radio-button_Rightrb=Droite\r\n"
                "label_Cityed=Ville\r\n"
                "edit_Cityed=Lyon\r\n"
                "edit_Refed=R2\r\n"
                "radio_Siderg=Cote\r\n"
                "radio-items_Siderg=Droit|Gauche\r\n"
                "radio-items_Eyerg=Un|Deux\r\n"
                "listview_Jobslv=Travail|Date du jour\r\n"
                "listbox_Noteslb=x|y|z\r\n"
                "memo_Notesmemo=ligne 1|ligne 2|ligne 3\r\n"
                "tabs_Mainpage=Principal\r\n"
                "label_Pagelab=Sur la page\r\n"
                "panel_Toppnl=Haut\r\n"
                "combo_Kindcb=Progressif\r\n"
                "form_Subdlg=Sous-fenetre\r\n");
  OrderScreen s;
  // The language and the program name select the file: "fr" and "Orders" lead to fr_Orders.lang,
  // while the empty language above led to Default_Orders.lang.
  langmessdefn mess("Orderfrm", dir.path(), "Orders", "fr", false);
  doscreenparse(mess, &s.form);
  EXPECT_EQ(s.name->text(), "Nom");
  EXPECT_EQ(s.test->text(), "Essai");
  EXPECT_EQ(s.unnamed->text(), "no name");
  EXPECT_EQ(s.note->text(), "{runtime note}");
  EXPECT_EQ(s.ok->text(), "&Valider");
  EXPECT_EQ(s.options->title(), "Options de commande");
  EXPECT_EQ(s.urgent->text(), "Urgent !");
  EXPECT_EQ(s.right->text(), "Droite");
  EXPECT_EQ(s.city->label()->text(), "Ville");
  EXPECT_EQ(s.city->text(), "Lyon");
  EXPECT_EQ(s.ref->text(), "R2");
  EXPECT_EQ(s.side->title(), "Cote");
  EXPECT_EQ(s.side->items(), (QStringList{"Droit", "Gauche"}));
  // Index 1 was Left and is now Gauche: the position is kept, not the text.
  EXPECT_EQ(s.side->itemIndex(), 1);
  EXPECT_EQ(s.eye->items(), (QStringList{"Un", "Deux"}));
  // Only the items of this group have a record, so its title is left alone.
  EXPECT_EQ(s.eye->title(), "Eye");
  EXPECT_EQ(s.jobs->headerItem()->text(0), "Travail");
  EXPECT_EQ(s.jobs->headerItem()->text(1), "Date du jour");
  // The record holds two texts for three columns; the column without one keeps its header.
  EXPECT_EQ(s.jobs->headerItem()->text(2), "Status");
  // Stops the test if the list did not grow from two entries to three, since item(2) would then be
  // null.
  ASSERT_EQ(s.notes->count(), 3);
  EXPECT_EQ(s.notes->item(2)->text(), "z");
  EXPECT_EQ(s.memo->toPlainText(), "ligne 1\nligne 2\nligne 3");
  EXPECT_EQ(s.pages->tabText(0), "Principal");
  EXPECT_EQ(s.pagelabel->text(), "Sur la page");
  EXPECT_EQ(s.top->property("caption").toString(), "Haut");
  // The text is not among the entries; the combo can show it because it is editable.
  EXPECT_EQ(s.kind->currentText(), "Progressif");
  // The file has a form_Subdlg record, but reading leaves the nested dialog's title as it was,
  // whereas write mode does collect it.
  EXPECT_EQ(s.sub->windowTitle(), "Sub");
}

TEST(LangScreen, ScreenWithoutRecordsKeepsItsTexts) {
  TempDir dir;
  OrderScreen s;
  // The temporary directory holds no file for "de", so there is nothing to apply.
  langmessdefn mess("Orderfrm", dir.path(), "Orders", "de", false);
  doscreenparse(mess, &s.form);
  EXPECT_EQ(s.name->text(), "Name");
  EXPECT_EQ(s.memo->toPlainText(), "line 1\nline 2");
  // A null form must be accepted; the call passes by returning.
  doscreenparse(mess, nullptr);
}

}  // namespace
