/*
 * Finds frames by OPC through an index file kept beside the frame catalogue, and keeps the list of
 * active finished lenses. The index is loaded when it is newer than the catalogue, otherwise built
 * from the frame list and saved; a lookup then resolves its entries against that same frame list.
 * The lens list is read from the settings, or from a file when they give no codes; update changes
 * it in memory only, and savelist writes it to the settings.
 */
#include "inventory/frameopc.h"

#include <filesystem>
#include <system_error>

#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "catalogue/dataobj.h"
#include "catalogue/detaillines.h"
#include "order/qzrdatadefn.h"
#include "platform/wildcard.h"
#include "tables/zydataapp.h"
#include "base/sessionhook.h"

namespace fs = std::filesystem;

namespace {

// The file's modification time; false when it cannot be read (a missing file).
bool filetime(const std::string& path, fs::file_time_type& t) {
  std::error_code ec;
  t = fs::last_write_time(path, ec);
  return !ec;
}

}  // namespace

// ---- Frame OPC index ----------------------------------------------------------------------

std::string tframeopc::indexfilename(const std::string& cataloguefile) {
  // The catalogue's extension carries over, so "data/frames.012" gets "data/frameopc.012" and a
  // catalogue with another extension gets an index of its own.
  const fs::path p(cataloguefile);
  std::string folder = p.parent_path().string();
  if (!folder.empty()) folder += "/";
  return folder + "frameopc" + p.extension().string();
}

std::string tframeopc::loadopchash(tdataobj& adataobj) {
  const std::string catalogue = adataobj.FindCurrentFrameDataname();
  const std::string indexfile =
      catalogue.empty() ? addslash(adataobj.filesfolder) + "frameopc" : indexfilename(catalogue);
  fs::file_time_type indextime, cataloguetime;
  const bool haveindex = filetime(indexfile, indextime);
  const bool havecatalogue = filetime(catalogue, cataloguetime);
  bool loaded = false;
  // Equal times count as stale, since the catalogue may have changed after the index was written.
  // Without a catalogue file there is nothing to compare, so an existing index is used; one that
  // fails to load is rebuilt below.
  if (haveindex && (!havecatalogue || indextime > cataloguetime))
    loaded = opchashlist.LoadFromFile(indexfile);
  if (!loaded) {
    // Old indexes of earlier catalogue versions go with the new one.
    std::error_code ec;
    const fs::path folder = fs::path(indexfile).parent_path();
    // A bare file name has no parent path, so the current folder is scanned. With the error code a
    // folder that cannot be read ends the loop instead of throwing, and the index is still built.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      if (platform::matchesmask(it->path().filename().string(), "frameopc.*"))
        fs::remove(it->path(), ec);
    }
    if (adataobj.Framedatalist.Empty()) (void)adataobj.LoadFramelist();
    opchashlist.Clear();
    buildhashedindex(adataobj.Framedatalist, opchashlist, opccolumn, framedelimiter, ':');
    // Without the file the index is built again next time.
    std::string error;
    if (!opchashlist.SaveToFile(indexfile, &error))
      zysessionlog("Frame OPC index not written " + indexfile + ": " + error);
  }
  opcloaded = true;
  return {};
}

std::string tframeopc::findframeforopc(tdataobj& adataobj, const std::string& aopc) {
  if (!opcloaded) (void)loadopchash(adataobj);
  // An index loaded from its file leaves the frame list unread, yet its entries are looked up in
  // that list.
  if (adataobj.Framedatalist.Empty()) (void)adataobj.LoadFramelist();
  rowsforkey(opchashlist, adataobj.Framedatalist, aopc, ':', reslist);
  // When several frames share the OPC the first is returned; the others stay in reslist until the
  // next search.
  return reslist.Empty() ? std::string() : reslist[0];
}

// ---- Active finished lenses ---------------------------------------------------------------

void tactivefinlens::log(const std::string& s) {
  if (sessionlog)
    sessionlog(s);
  else
    addcurrentsessionlog(s);
}

void tactivefinlens::loadlist(const std::string& afilesfolder) {
  StringList codes, values;
  bool fromsettings = false;
  if (zydataappassigned()) {
    if (tzysettings* settings = getsettingsobj())
      fromsettings =
          settings->findmatchingid(settingsprefix, &codes, &values) && values.Count() > 0;
  }
  if (fromsettings) {
    activelist.Assign(values);
  } else {
    activefilename = addslash(afilesfolder) + listfilename;
    activelist.Clear();
    ::loadlist(activelist, activefilename);
    log("Loaded Activefinlens count =" + std::to_string(activelist.Count()));
  }
  activelistloaded = true;
}

void tactivefinlens::ensureloaded() {
  if (activelistloaded) return;
  std::string folder;
  if (tQZRDatadefn* current = getcurrentdatadefn(); current && current->dataobj)
    folder = current->dataobj->filesfolder;
  // Without a current order definition, or when its folder is empty, the general data folder is
  // used.
  if (folder.empty()) folder = datafolder();
  loadlist(folder);
}

bool tactivefinlens::isActive(const std::string& acode) {
  ensureloaded();
  return activelist.IndexOf(acode) >= 0;  // the list ignores case
}

void tactivefinlens::update(const std::string& acode, bool b) {
  ensureloaded();
  // Looked up first, so adding a listed code makes no duplicate and removing an unlisted one
  // changes nothing; both are still logged.
  const int at = activelist.IndexOf(acode);
  if (b) {
    if (at < 0) activelist.Add(acode);
    log("Activefinlens Add " + acode);
  } else {
    if (at >= 0) activelist.Delete(at);
    log("Activefinlens Delete " + acode);
  }
}

bool tactivefinlens::savelist() {
  tzysettings* settings = zydataappassigned() ? getsettingsobj() : nullptr;
  if (!settings) return false;
  log("Activefinlens list Count =" + std::to_string(activelist.Count()));
  // An empty list removes every row of the family, so all codes can be taken off.
  StringList codes, values;
  // Each code is stored as its own value, because loadlist takes only the values back.
  for (const std::string& code : activelist) {
    codes.Add(code);
    values.Add(code);
  }
  return settings->setmatchingid(settingsprefix, &codes, &values);
}
