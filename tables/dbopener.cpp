/*
 * Opens the database described by a configuration file. opendatabasefromconfig picks a starting
 * folder, readconfiguration finds the file and fills a configvalues, and the connection object is
 * built and configured from that before the open is tried. The run also sets the program-wide
 * folder variables, first from the default data folder and then from the Files setting, so the
 * master data and log paths are built only after the file is read. The steps collect in one log
 * list, which is written out whether the open succeeds or fails with a caught exception.
 */
#include "tables/dbopener.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/qzrcipher.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrsystem.h"
#include "db/dbjar.h"
#include "db/jartables.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlconnection.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "base/zycommon.h"

namespace {

constexpr const char* searchedname = "Tesmaraconfig.data";
constexpr const char* plainname = "labconfig.data";

bool isseparator(char c) { return c == '\\' || c == '/'; }

// The folder part with its trailing separator, as a path's folder is written.
std::string folderwithseparator(const std::string& path) {
  const auto p = path.find_last_of("\\/");
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string filenameof(const std::string& path) {
  const auto p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

// The folder must end in a separator, since the name is simply appended. The exact spelling is
// tried first and saves a scan; otherwise names are compared without regard to case and the
// spelling found on disk is returned. An empty folder argument or no match gives an empty string.
std::string findfilenocase(const std::string& folder, const std::string& name) {
  if (folder.empty()) return {};
  if (platform::fileexists(folder + name) && !platform::folderexists(folder + name))
    return folder + name;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string found = e.path().filename().string();
    if (platform::sametext(found, name)) return folder + found;
  }
  return {};
}

namespace {

bool containsnocase(const std::string& text, const std::string& part) {
  return platform::toupperutf8(text).find(platform::toupperutf8(part)) != std::string::npos;
}

struct configvalues {
  std::string connection, drivername, libraryname, vendorlib, username, userpassword,
      databasename, hostname, orderby, retainserverorder, mysqlport, sessionid, working,
      collation, files;
  StringList params;
};

// Reads the configuration from folder f or the given path p (step by step into the log).
configvalues readconfiguration(std::string f, const std::string& p, StringList& log) {
  log.Add("Datafolder=" + f);
  bool foundbysearch = false;
  std::string file;
  // A path to an existing file is used as it stands; any other path is treated as a folder and
  // replaces f as the place to search.
  if (!p.empty()) {
    if (platform::fileexists(p) && !platform::folderexists(p)) {
      log.Add(p);
      file = p;
    } else {
      f = addslash(p);
    }
  }
  if (file.empty()) {
    const std::string here = findfilenocase(f, searchedname);
    if (!here.empty()) {
      log.Add(here);
      file = here;
    } else {
      log.Add("Missing " + f + searchedname);
      log.Add(f + searchedname);
      // Only the program's own folders: a file planted elsewhere must not choose the server.
      std::vector<std::string> folders;
      for (const std::string& folder : {exefolder(), addslash(datafolder()), localfolder()})
        if (!folder.empty() && folder != f &&
            std::find(folders.begin(), folders.end(), folder) == folders.end())
          folders.push_back(folder);
      for (const std::string& folder : folders) {
        log.Add("Check " + folder + searchedname);
        const std::string found = findfilenocase(folder, searchedname);
        if (found.empty()) continue;
        // f follows the hit because it becomes the default for the Files setting below.
        f = folder;
        log.Add("Found " + f + searchedname + "   " + found);
        file = found;
        foundbysearch = true;
        break;
      }
      if (file.empty()) {
        // f is still the starting folder here. If neither name exists, a full path is built anyway
        // so that jar.open has one to work with.
        file = findfilenocase(f, plainname);
        if (file.empty()) file = f + plainname;
      }
    }
  }

  configvalues c;
  tdbjar jar;
  jar.open('A', file);
  auto read = [&](const std::string& key, const std::string& def) {
    jar.indexclear();
    jar.indexadd("DATABASE");
    jar.indexadd(key);
    const std::string value = jar.readdata(def);
    // A set password is logged as a mask and an unset one as nothing, so the log still shows
    // whether one was configured.
    const bool secret = key == "USERPASSWORD";
    log.Add("DATABASE " + key + " " + (secret ? (value.empty() ? "" : "********") : value));
    return value;
  };
  c.connection = read("CONNECTION", "");
  c.drivername = read("DRIVERNAME", "MYSQL");
  c.libraryname = read("LIBRARYNAME", "dbxmys.dll");
  c.vendorlib = read("VENDORLIB", "libmysql.dll");
  c.username = read("USERNAME", "");
  c.userpassword = read("USERPASSWORD", "");
  c.databasename = read("DATABASENAME", "");
  c.hostname = read("HOSTNAME", "");
  c.orderby = read("ORDERBY", "");
  c.retainserverorder = read("RETAINSERVERORDER", "");
  c.mysqlport = read("MYSQLPORT", "3306");
  c.sessionid = read("SESSIONID", "");
  c.working = read("Working", "");
  c.collation = read("COLLATION", "");
  // Only a search hit supplies a default; without one, an absent Files setting stays empty and the
  // data folder is kept.
  c.files = read("Files", foundbysearch ? f : std::string());
  if (foundbysearch) log.Add("Files folder reset " + c.files + " via " + f);
  jar.readsection("CONNECTION", c.params);
  jar.close();
  return c;
}

}  // namespace

// "\\server\shop" has the folder part "\\server\", which is trimmed to "server". A bare "shop" has
// no folder part and gives the loopback host.
std::string hostfromdatabasename(const std::string& databasename) {
  std::string host = folderwithseparator(databasename);
  if (host.size() >= 2 && isseparator(host[0]) && isseparator(host[1])) host = host.substr(2);
  if (!host.empty() && isseparator(host.back())) host.pop_back();
  return host.empty() ? std::string(platform::SqlLoopbackHost) : host;
}

std::string databasefromdatabasename(const std::string& databasename) {
  return filenameof(databasename);
}

bool retainserverorderfor(const std::string& productname, int ver1, int ver2, bool configured) {
  if (!platform::sametext(productname, "MySQL")) return configured;
  if (ver1 == 5) return ver2 > 0 ? true : configured;
  return ver1 > 5;
}

bool opendatabasefromconfig(std::unique_ptr<tMysqlJardatabase>& db, const std::string& configpath,
                            tdb_sharedconnection* shared) {
  // db stays filled even when the open fails, so a caller must reset it before trying again.
  if (db) return false;
  StringList log;
  // Set before the configuration is read, because it is the starting folder when the program
  // folder lacks the searched file.
  zyfilesfolder = addslash(datafolder());
  log.Add("zyfilesfolder=" + zyfilesfolder);

  configvalues c;
  if (!configpath.empty()) {
    c = readconfiguration(configpath, configpath, log);
  } else {
    log.Add("exepath=" + exefolder());
    const bool inexe = !findfilenocase(exefolder(), searchedname).empty();
    c = readconfiguration(inexe ? exefolder() : zyfilesfolder, "", log);
  }

  db = std::make_unique<tMysqlJardatabase>(c.databasename, shared, c.mysqlport);
  // The session id is applied only with an explicit path, and "A" stands in when it is empty.
  if (!configpath.empty()) db->connectionnum = c.sessionid.empty() ? "A" : c.sessionid;

  // Taken only if the folder exists; the masterdata and logs paths below depend on the result.
  if (!c.files.empty() && platform::folderexists(c.files)) {
    log.Add("Zyfilesfolder changed from " + zyfilesfolder + " to " + c.files);
    zyfilesfolder = c.files;
    datafoldercache = c.files;
  }
  masterdatafolder = zyfilesfolder + "masterdata/";
  const std::string logsfolder = zyfilesfolder + "logs/";
  if (platform::folderexists(logsfolder)) {
    if (jarrandom(25) == 0) deleteoldfiles(logsfolder, "db??.log", 28);
  } else {
    platform::forcefolders(logsfolder);
  }

  db->workingfolder = c.working;
  db->collationtouse = c.collation;

  const std::string driverpath = removeslash(folderwithseparator(c.libraryname));
  log.Add("driverpath=" + driverpath);
  std::string vendorlib = c.vendorlib;
  // A vendor library given without a folder is taken from beside the driver: "C:\drv\dbxmys.dll"
  // with "libmysql.dll" gives "C:\drv\libmysql.dll".
  if (folderwithseparator(vendorlib).empty() && !driverpath.empty())
    vendorlib = addslash(driverpath, "\\") + vendorlib;
  db->setdrivers(c.libraryname, vendorlib);

  const std::string host = c.hostname.empty() ? hostfromdatabasename(c.databasename) : c.hostname;
  db->configure(databasefromdatabasename(c.databasename), c.username,
                unscramblesetting(c.userpassword), host, texttoint(c.mysqlport));
  if (c.params.Count() > 0) db->addconnectionparams(c.params);
  // Only the exact text "1" switches these on; empty, "true" or "yes" leaves them off.
  db->wantordered1 = c.orderby == "1";
  db->retainserverorder = c.retainserverorder == "1";

  log.Add("Zydatadefn:" + c.databasename);
  if (db->UsingZeos) {
    log.Add("Using shared Zeos connection");
  } else {
    for (const std::string& line : db->params)
      if (!containsnocase(line, "password")) log.Add("Connection params" + line);
    log.Add(db->connectionname);
    log.Add(c.drivername);
    log.Add(booltotext(false));  // no login prompt
    log.Add(c.libraryname);
    log.Add(vendorlib);
    log.Add("MariaDB Connector/C");
    log.Add(db->connectionname);
    log.Add(c.mysqlport);
  }

  bool result = true;
  // A failure is logged instead of passed on, so the lines below still record it in the file.
  try {
    db->open();
    log.Add("Open success");
  } catch (const std::exception& e) {
    log.Add(std::string("Open failed:") + e.what());
    result = false;
  }
  db->retainserverorder =
      retainserverorderfor(db->dbproductname, db->ver1, db->ver2, db->retainserverorder);
  log.Add("DBProductName = " + db->dbproductname);
  log.Add("Version = " + db->dbproductversion);

  db->logname = logsfolder + "db" + todaydd() + ".log";
  db->exename = exename();
  db->gotip = localipaddress();
  // Both inserts go to position 0, so the time ends up first, then program and address, then the
  // steps.
  log.Insert(0, db->exename + " " + db->gotip);
  log.Insert(0, platform::datetimetostr(platform::now(), platform::appformatsettings()));
  db->fulllog.AddStrings(log);
  appendlisttofile(log, db->logname);
  return result;
}
