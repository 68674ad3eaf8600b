#include "tables/zyinvopc.h"

#include "base/qzrstrings.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "tables/zysqltext.h"

namespace sql = platform::sql;

namespace {

using O = invopcdefn;

std::string upperandtrim(const std::string& s) { return platform::trimmed(uppertext(s)); }

// A list entry given already in double quotes stands for the text between them.
std::string unquoted(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

const zytabledesc<invopcdefn> tzyinvOPC::description{
    "inv_opc",
    {{"OPC", sqlvarcharnotnull(20), &O::OPCcode, zykey},
     {"Form", sqlcharnull(1), &O::OPCForm},
     {"Keyval", sqlvarcharnull(40), &O::InvheaderKey},
     {"Source", sqlvarcharnull(40), &O::OPCSource}},
    {zyindex("Index 2", {"Keyval"})}};

bool tzyinvOPC::openprimary(const std::string& dbname) { return opencolumn(dbname, 0); }

bool tzyinvOPC::opensecondary(const std::string& dbname) {
  limitcount = -1;
  return opencolumn(dbname, 2);
}

std::string tzyinvOPC::makekey() { return upperandtrim(d.OPCcode); }
std::string tzyinvOPC::makekey2() { return upperandtrim(d.InvheaderKey); }

bool tzyinvOPC::getself2() {
  setkeys(makekey2());
  return findkey();
}

bool tzyinvOPC::adddata() {
  const bool result = tzytableprotocol::adddata();
  if (!result) updatelogging("Add " + d.OPCcode + " " + lasterrmess(), false);
  return result;
}

std::string tzyinvOPC::findinvencodeforopc(const std::string& acode) {
  cleardata();
  d.OPCcode = acode;
  if (!getself()) return {};
  readdata();
  return d.InvheaderKey;
}

std::string tzyinvOPC::readinvencode(const std::string& aOPC) {
  std::string result;
  cleardata();
  d.OPCcode = aOPC;
  if (getself()) {
    readdata();
    if (d.OPCcode == aOPC) result = d.InvheaderKey;
  }
  if (!result.empty()) return result;
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `OPC` = " + sql::str(c, aOPC);
  });
  if (ran && numberofrecords() > 0 && gotofirst()) {
    readdata();
    if (d.OPCcode == aOPC) result = d.InvheaderKey;
  }
  return result;
}

std::string tzyinvOPC::findOPCcode(const std::string& acode) {
  cleardata();
  d.InvheaderKey = acode;
  if (!getself2() || !searchkey()) return {};
  readdata();
  return d.OPCcode;
}

bool tzyinvOPC::readopcforlens(const std::string& acode, const std::string& aformid) {
  return zyrunsql(*this, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(tablename) + " where `Keyval` like " +
           sql::likeprefix(c, aformid + "-" + acode);
  });
}

bool tzyinvOPC::readopcforlenscode(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
  return false;
}

int tzyinvOPC::readallopcrecords() { return loadall() ? numberofrecords() : 0; }

int tzyinvOPC::readinlist(const std::string& column, const StringList& list) {
  if (list.Count() == 0) return 0;
  const bool ran = zyrunsql(*this, [&](const platform::SqlConnection& c) {
    std::string in;
    for (const std::string& entry : list) {
      if (!in.empty()) in += ",";
      in += sql::str(c, unquoted(entry));
    }
    return "select * from " + sql::ident(tablename) + " where " + sql::ident(column) + " in (" +
           in + ")";
  });
  return ran ? numberofrecords() : 0;
}

int tzyinvOPC::readopcfromlist(const StringList& invheaderlist) {
  return readinlist("Keyval", invheaderlist);
}

int tzyinvOPC::readopcs(const StringList& opclist) { return readinlist("OPC", opclist); }
