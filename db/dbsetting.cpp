/*
 * Moves settings rows between Settingrec and a client data set, which collects changes until flush
 * applies them to the server. Operations on a row act on the data set's current row, so a search
 * or a move has to come first. The data set can also ask for the write itself, through the
 * WriteHeld hook installed by setclientdataset. The name of the key column is shared by all
 * objects, while the error state belongs to each one.
 */
#include "db/dbsetting.h"

#include <functional>

#include "base/qzrconvert.h"
#include "base/qzrtypes.h"
#include "base/sessionhook.h"
#include "db/qzrdataset.h"
#include "db/qzrutffields.h"
#include "platform/textcodec.h"

using platform::SqlDataSet;

namespace {

// One name serves the whole process. Attaching a data set whose first field is called something
// else changes the key column for the objects attached before it too.
std::string& keycolumn() {
  static std::string name;
  return name;
}

// Restores a data set's update-error handler when the scope ends.
// Notes the server's reason for a refused change; the change itself, refused for good, leaves
// the log (a handler's Skip is taken as Cancel), so it is never written later and never holds
// up a later write or read.
class updateerrorwatch {
 public:
  // The earlier handlers are copied in the initialiser list, before the body replaces them, so
  // they can still be called and later put back. Both lambdas hold this, which is why the class
  // cannot be copied.
  explicit updateerrorwatch(SqlDataSet& ds)
      : ds_(ds), previous_(ds.OnUpdateError), previousreconcile_(ds.OnReconcileError) {
    ds_.OnUpdateError = [this](SqlDataSet& d, const platform::SqlUpdateError& e) {
      // With several refusals in one flush, the last one's message remains.
      message = e.Message;
      if (previous_) previous_(d, e);
    };
    ds_.OnReconcileError = [this](SqlDataSet& d, platform::SqlUpdateError& e) {
      const platform::SqlReconcileAction a =
          previousreconcile_ ? previousreconcile_(d, e) : platform::SqlReconcileAction::Skip;
      return a == platform::SqlReconcileAction::Skip ? platform::SqlReconcileAction::Cancel : a;
    };
  }
  ~updateerrorwatch() {
    ds_.OnUpdateError = previous_;
    ds_.OnReconcileError = previousreconcile_;
  }
  updateerrorwatch(const updateerrorwatch&) = delete;
  updateerrorwatch& operator=(const updateerrorwatch&) = delete;
  std::string message;

 private:
  SqlDataSet& ds_;
  std::function<void(SqlDataSet&, const platform::SqlUpdateError&)> previous_;
  std::function<platform::SqlReconcileAction(SqlDataSet&, platform::SqlUpdateError&)> previousreconcile_;
};

}  // namespace

const std::string& settingskeycolumn() { return keycolumn(); }

TDBSetting::TDBSetting() = default;

// The hook holds this object's address and must not outlive it. The data set must therefore still
// exist when the settings object is destroyed.
TDBSetting::~TDBSetting() {
  if (cds) cds->WriteHeld = nullptr;
}

void TDBSetting::setclientdataset(SqlDataSet& pcds, QZRDatasetdefn& pds) {
  cds = &pcds;
  sqlds = &pds;
  // What is held is written before the settings' rows are given up (a read of the settings) and
  // before a unit of the program begins.
  pcds.WriteHeld = [this](SqlDataSet& ds) -> std::string {
    // The tolerance is set to 0 for this one flush so that a small number of pending changes is
    // written too: with flushcount 5 and 3 changes, an ordinary flush may leave them waiting.
    // flush catches standard exceptions itself, so the count is put back after a failure as well.
    const int keep = flushcount;
    flushcount = 0;
    clearerror();
    flush();
    flushcount = keep;
    if (pp && !ds.Holds()) return {};
    // An empty answer means success to the data set, so a failure without a message still needs
    // some text.
    return errmess.empty() ? std::string("the flush failed") : errmess;
  };
  // A data set that has no fields yet leaves the shared key column as it was.
  if (pcds.FieldCount() > 0) {
    keycolumn() = pcds.Field(0).Name;
    pcds.SetProviderFlags(keycolumn(), {true, true, true});
  }
}

// Asks the query wrapper for the column names first and falls back on the data set's own fields
// when it gives none. readrecord and writerow rely on the result to decide whether they touch
// Comment.
void TDBSetting::checkfields() {
  StringList names;
  if (sqlds) sqlds->Getfieldnames(names);
  if (names.Empty() && cds)
    for (const platform::SqlField& f : cds->Fields()) names.Add(f.Name);
  CommentinSQL = false;
  for (const std::string& name : names)
    if (platform::sametext(name, "Comment")) CommentinSQL = true;
}

void TDBSetting::seterror(int x, const std::string& mess) {
  pperr = x;
  pp = x == 0;
  errmess = mess;
}

// Values set in a row but not posted are lost here, so an operation that begins with this call
// starts from a browsing data set. Settingrec is not touched.
void TDBSetting::clearerror() {
  seterror(0, "");
  if (!cds) return;
  const platform::SqlDataSetState state = cds->State();
  if (state == platform::SqlDataSetState::Edit || state == platform::SqlDataSetState::Insert)
    cds->Cancel();
}

void TDBSetting::cleardbSetting() { Settingrec = tdbSettingrec{}; }

// The row is built in a local record and assigned at the end, so a failure halfway leaves the
// previous Settingrec whole.
void TDBSetting::readrecord() {
  clearerror();
  if (!cds) {
    seterror(3, "Not connected");
    return;
  }
  try {
    tdbSettingrec rec;
    rec.ID = cds->AsText(keycolumn());
    rec.Setting = cds->AsText("Setting");
    if (CommentinSQL) {
      if (UTFTable)
        getutffield(*cds, "Comment", rec.Comment);
      else
        rec.Comment = cds->AsText("Comment");
    }
    Settingrec = rec;
  } catch (const std::exception& e) {
    seterror(3, e.what());
  }
}

// The caller must have put the data set into edit or insert state and must post afterwards.
// Without a Comment column the comment is dropped without an error.
void TDBSetting::writerow() {
  cds->SetText(keycolumn(), Settingrec.ID);
  cds->SetText("Setting", Settingrec.Setting);
  if (!CommentinSQL) return;
  if (UTFTable)
    cds->SetBytes("Comment", Settingrec.Comment);
  else
    cds->SetText("Comment", Settingrec.Comment);
}

// Neither checks cds nor catches anything; both are left to the caller.
bool TDBSetting::locateid(const std::string& id) {
  return cds->Locate(keycolumn(), {id}, true, false);
}

// Adding an identifier that exists runs through Append, a refused Post with code 1, Cancel,
// refresh and locateid to updaterecord. That call clears the error first, so the caller ends with
// code 0 when the update succeeds.
void TDBSetting::addrecord() {
  clearerror();
  if (!cds) {
    seterror(10, "Not Connected");
    return;
  }
  try {
    cds->Append();
    writerow();
    cds->Post();
    writenowinunit();
  } catch (const std::exception& e) {
    const std::string message = e.what();
    // The duplicate is recognised by this exact text, full stop included; any other wording ends
    // as error 4.
    if (message != "Key violation.") {
      seterror(4, inttotext(-1) + " " + message);
      // The new row alone goes (the engine's Cancel does not raise); what is held stays.
      if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
      return;
    }
    seterror(1, message + " detected");
    // The row exists: it receives the values instead. Only the row being added is given up;
    // the settings held are written by the refresh first, and when they cannot be they stay
    // held and the add fails with the reason.
    const tdbSettingrec wanted = Settingrec;
    try {
      cds->Cancel();
    } catch (const std::exception& e2) {
      seterror(4, e2.what());
      return;
    }
    refresh();
    // refresh has already stored its reason under code 12; going on would overwrite it.
    if (pperr == 12) return;
    bool found = false;
    try {
      found = locateid(wanted.ID);
    } catch (const std::exception& e2) {
      seterror(4, e2.what());
      return;
    }
    // A successful refresh has reset the code to 0, so the key violation has to be reported again.
    if (!found) {
      seterror(1, message + " detected");
      return;
    }
    Settingrec = wanted;
    updaterecord();
  }
}

// Writes to whichever row is current and does not search for Settingrec.ID. As the identifier is
// written too, a different ID renames that row.
void TDBSetting::updaterecord() {
  clearerror();
  if (!cds) {
    seterror(10, "");
    return;
  }
  try {
    cds->Edit();
    writerow();
    cds->Post();
    // A refusal here does not raise: flush stores code 11, so inside a unit an update can end with
    // 11 instead of 5.
    writenowinunit();
  } catch (const std::exception& e) {
    seterror(5, e.what());
    // This row's edit alone goes (the engine's Cancel does not raise); what is held stays.
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
  }
}

void TDBSetting::deleterecord() {
  clearerror();
  if (!cds) {
    seterror(10, "Not connected");
    return;
  }
  try {
    cds->Delete();
    writenowinunit();
  } catch (const std::exception& e) {
    seterror(9, e.what());
  }
}

// Unlike the changing operations it does not call clearerror; it sets the code itself on each
// path.
void TDBSetting::findrecord(const std::string& keyval) {
  if (!cds) {
    seterror(10, "Not connected");
    return;
  }
  try {
    if (keyval.empty()) {
      cds->First();
      seterror(0, "");
      return;
    }
    if (locateid(keyval))
      seterror(0, "");
    else
      seterror(6, "");
  } catch (const std::exception&) {
    seterror(6, "");
  }
}

void TDBSetting::findnearest(const std::string& keyval) {
  if (!cds) {
    seterror(10, "");
    return;
  }
  try {
    if (keyval.empty())
      cds->First();
    else
      cds->FindNearest({keyval});
    seterror(0, "");
  } catch (const std::exception&) {
    seterror(6, "");
  }
}

void TDBSetting::firstrecord() {
  clearerror();
  if (cds) cds->First();
}

void TDBSetting::lastrecord() {
  if (cds) cds->Last();
}

void TDBSetting::nextrecord() {
  if (!cds) return;
  try {
    // The end is tested before moving, so error 7 comes from the call that finds Eof already true,
    // and that same call goes back to the first row.
    if (cds->Eof()) {
      seterror(7, "End of file");
      cds->First();
    } else {
      cds->Next();
      seterror(0, "");
    }
  } catch (const std::exception& e) {
    seterror(7, e.what());
  }
}

void TDBSetting::prevrecord() {
  if (!cds) return;
  try {
    if (cds->Bof()) {
      seterror(8, "Start of file");
      cds->Last();
    } else {
      cds->Prior();
      seterror(0, "");
    }
  } catch (const std::exception& e) {
    seterror(8, e.what());
  }
}

int TDBSetting::numberofrecords() const { return cds && cds->Active() ? cds->RecordCount() : 0; }

void TDBSetting::refresh() {
  clearerror();
  if (!cds) {
    seterror(10, "Not connected");
    return;
  }
  try {
    cds->Refresh();
  } catch (const std::exception& e) {
    seterror(12, e.what());
  }
}

// Success does not reset an earlier error, so pp after a flush may still speak of the operation
// before it. The WriteHeld hook clears the error first for that reason.
void TDBSetting::flush() {
  if (!cds) return;
  // Inside a unit of the program nothing is held: what cannot be written into it goes.
  const bool inunit = cds->WriteDue();
  bool written = true;
  try {
    if (!cds->FlushDue(flushcount)) return;
    updateerrorwatch watch(*cds);
    const int failed = cds->ApplyUpdates(-1);
    // A change the server refused is a failed flush, never a silent success.
    if (failed > 0) {
      written = false;
      seterror(11,
               watch.message.empty() ? inttotext(failed) + " changes not applied" : watch.message);
    }
  } catch (const std::exception& e) {
    written = false;
    seterror(11, e.what());
  }
  // Outside a unit, refused or unsent changes that are still pending stay for a later flush.
  if (!inunit || written || cds->ChangeCount() == 0) return;
  zysessionlog("Settings not written into the open transaction are cancelled (" +
               inttotext(cds->ChangeCount()) + "): " + errmess);
  try {
    cds->CancelUpdates();
  } catch (const std::exception& e) {
    zysessionlog(std::string("Settings cancel: ") + e.what());
  }
}

void TDBSetting::writenowinunit() {
  if (cds && cds->WriteDue()) flush();
}

// The data set is closed before its query is replaced. A failure shows only in the result; pperr
// and errmess stay as they were.
bool TDBSetting::Runsql(const std::string& sqlstr) {
  if (!cds || !sqlds) return false;
  try {
    cds->Close();
    sqlds->Closedb();
    sqlds->setsql(sqlstr);
    return sqlds->opencds(*cds);
  } catch (const std::exception&) {
    return false;
  }
}

bool TDBSetting::SetIndex(const std::string& afieldname) {
  if (!cds) return false;
  // When the current index already bears the built name, as "Setting__Idx" does for "Setting",
  // LastIndex keeps the one used before it.
  if (cds->IndexName() != MakeIndexname(afieldname)) LastIndex = cds->IndexName();
  return AddIndex(afieldname);
}

bool TDBSetting::AddIndex(const std::string& afieldname) {
  if (!cds) return false;
  try {
    if (afieldname.empty()) {
      // An empty field name takes the index off, and the false returned then says only that no
      // index is in use.
      cds->SetIndexName("");
      return false;
    }
    cds->RefreshIndexDefs();
    const std::vector<platform::SqlIndexDef> defs = cds->IndexDefs();
    const std::string name = MakeIndexname(afieldname);
    for (const platform::SqlIndexDef& d : defs) {
      if (platform::sametext(d.Name, name)) {
        cds->SetIndexName(d.Name);
        return true;
      }
    }
    // Names were compared first, so an index under the built name wins over another one on the
    // same field.
    for (const platform::SqlIndexDef& d : defs) {
      if (platform::sametext(d.Fields, afieldname)) {
        cds->SetIndexName(d.Name);
        return true;
      }
    }
    cds->AddIndex(name, afieldname);
    // defs is a copy taken before the call, so the new index counts as made only if the list has
    // grown.
    return cds->IndexDefs().size() > defs.size();
  } catch (const std::exception&) {
    return false;
  }
}
