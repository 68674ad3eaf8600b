// Which of the lab's customer catalogues hold each frame or lens code: the code lists in the
// base folder and the membership entries of the base catalogue's own lines.
#include <vector>

#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "catalogue/dataobj.h"
#include "catalogue/dataobjrecords.h"
#include "platform/folderlisting.h"
#include "platform/textcodec.h"

namespace {

// The file of that name in the folder, its letter case ignored; the name itself when the
// folder holds none.
std::string findnocase(const std::string& folder, const std::string& name) {
  std::vector<platform::FolderEntry> entries;
  if (platform::listfolder(folder, entries))
    for (const auto& e : entries)
      if (e.regular && platform::sametext(e.name, name)) return folder + e.name;
  return folder + name;
}

// A catalogue id names a folder: only a plain name is taken.
bool plainid(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of("/\\") == std::string::npos;
}

template <class Record>
void cataloguecodes(const StringList& catalogues, const std::string& basefolder,
                    const char* catalogfile, const char* codefile, char& delimiter) {
  const std::string b = addslash(basefolder);
  if (b.empty()) return;
  tnamevaluelist work;
  work.allowupdate = true;
  work.saveaslist = true;
  StringList ids;
  ids.SetSorted(true);
  ids.SetDuplicates(platform::Duplicates::Ignore);

  Record record;
  StringList lines, held;
  for (int i = 0; i < catalogues.Count(); ++i) {
    const std::string& c = catalogues.Strings(i);
    ids.Add(c);
    if (i > 0 && !plainid(c)) continue;
    const std::string folder = i == 0 ? b : b + "User_files/" + c + "/";
    loadlist(lines, findnocase(folder, catalogfile));
    if (!lines.Empty()) guessdelimiter(delimiter, lines.Strings(0));
    for (int row = 1; row < lines.Count(); ++row) {
      std::string code;
      if constexpr (requires(Record r) { r.simplelensdecode(""); }) {
        record.simplelensdecode(lines.Strings(row));
        code = record.incode;
        const auto plus = code.find('+');
        if (plus != std::string::npos && plus + 1 != code.size()) continue;  // a combination
        work.setnamevalue(code, c);
      } else {
        record.framedecode(lines.Strings(row));
        code = record.incode;
        work.getvaluelist(code, held);
        if (indexoftext(held, c) < 0) work.setnamevalue(code, c);
      }
    }
  }
  std::string all;
  joinline(ids, all, ':');

  // A code in every catalogue gets no entry. The ids are compared as sets, whatever order the
  // catalogues were given in.
  StringList exported;
  work.exportlist(exported);
  tnamevaluelist result;
  StringList pieces, sortedpieces;
  sortedpieces.SetSorted(true);
  sortedpieces.SetDuplicates(platform::Duplicates::Ignore);
  for (const std::string& line : exported) {
    const std::string value = rawvaluepart(line);
    splitnonempty(value, ';', pieces);
    sortedpieces.Clear();
    for (const std::string& p : pieces) sortedpieces.Add(p);
    std::string joined;
    joinline(sortedpieces, joined, ':');
    if (platform::sametext(joined, all)) continue;
    result.setnamevalue(namepart(line), value);
  }
  StringList out;
  result.exportlist(out);
  savelist(out, b + codefile);

  const std::string basefile = findnocase(b, catalogfile);
  loadlist(lines, basefile);
  if (lines.Empty()) return;
  guessdelimiter(delimiter, lines.Strings(0));
  bool changed = false;
  for (int row = 1; row < lines.Count(); ++row) {
    if constexpr (requires(Record r) { r.simplelensdecode(""); })
      record.lensdecode(lines.Strings(row));
    else
      record.framedecode(lines.Strings(row));
    const std::string before = record.getcatalogue();
    record.clearcatalogue();
    const std::string value = result.getvalue(record.incode);
    if (!value.empty()) record.addcatalogue(value);
    if (record.getcatalogue() != before) {
      if constexpr (requires(Record r) { r.simplelensdecode(""); })
        lines.Put(row, record.lensencode());
      else
        lines.Put(row, record.frameencode());
      changed = true;
    }
  }
  if (changed) savelist(lines, basefile);
}

}  // namespace

void tdataobj::CreateFrameCatalogueList(const StringList& catalogues,
                                        const std::string& basefolder) {
  cataloguecodes<framedetaildefn>(catalogues, basefolder, "frames.csv",
                                  "Cataloguecodes_frame.txt", framedelimiter);
}

void tdataobj::CreateLensCatalogueList(const StringList& catalogues,
                                       const std::string& basefolder) {
  cataloguecodes<lens_detaildefn>(catalogues, basefolder, "lenses.csv", "Cataloguecodes_lens.txt",
                                  lensdelimiter);
}
