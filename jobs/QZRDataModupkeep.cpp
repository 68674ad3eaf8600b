// The lab data module's connection upkeep: the dbconnected property and its reconnection
// budget, opening the orders and settings chains with retries, bringing a closed connection
// back in up to three rounds, and the final clean-up.
#include <exception>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "db/jartables.h"
#include "db/mysqljardatabase.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "order/qzrdatadefn.h"
#include "platform/datetime.h"
#include "base/caughtexception.h"

namespace {

const char* truefalse(bool b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

tdbconnectedproperty::operator bool() const { return owner_.Getdbconnected(); }

tdbconnectedproperty& tdbconnectedproperty::operator=(bool value) {
  owner_.Setdbconnected(value);
  return *this;
}

void TQZRDataModule::Setdbconnected(bool value) {
  fDBConnected = value;
  if (value) dbconnecttries = 0;
}

bool TQZRDataModule::Getdbconnected() {
  if (fDBConnected || closingdown) return fDBConnected;
  if (dbconnecttries < 1000000) ++dbconnecttries;
  if (dbconnecttries < 5 && database) {
    // The connection makes a session it lost again itself, and gives back what the program set
    // on it; the module never closes or remakes it (a transaction of the program's may be open
    // on it): its next read opens its own data sets again. True without storing it: the next
    // successful query stores it.
    if (OpenSQLConnection()) return true;
  }
  return false;
}

bool TQZRDataModule::OpenSQLConnection() {
  try {
    if (!database) throw std::runtime_error("no database is configured");
    const bool was = SQLConnected();
    database->open();
    if (!was && lentdatabase_) reopenedlent_ = true;
    return SQLConnected();
  } catch (const std::exception& e) {
    addcurrentsessionlog(std::string("Cannot open SQL connection:") + e.what());
    return false;
  }
}

void TQZRDataModule::CloseSQLConnection() {
  // A database the program opened and lent to the module is the program's to close (unless the
  // module opened it again itself).
  if (!database || (database != owndatabase_.get() && !reopenedlent_)) return;
  platform::SqlConnection* c = database ? database->connectioninuse() : nullptr;
  if (!c || !c->Connected()) return;
  // Never under a transaction open on it: it goes on until its caller ends it; nor under one
  // lost, whose end (and what the lost session held, still to be named) is its caller's.
  if (c->TransactionStands()) {
    reporterror("The connection is left open: a transaction of its caller's is open or lost on it");
    return;
  }
  reopenedlent_ = false;
  c->Close();
}

bool TQZRDataModule::canconnect() { return dbconnected || dbconnecttries < 5; }

void TQZRDataModule::Checkconnection() {
  if (!canconnect()) ResetSQL();
}

void TQZRDataModule::ResetSQL() {
  closesql();
  sqlinitialised = false;
  StringList list;
  list.Add("Reset SQL connection");
  initialisesql(ResetSQLFilesfolder, ResetSQLUserAccount, &list);
}

bool TQZRDataModule::opencds() { return QZROrderds.opencds(cdsVantorra); }

void TQZRDataModule::closecds() {
  try {
    QZROrderds.closecds(cdsVantorra);
  } catch (const std::exception& e) {
    addcurrentsessionlog(std::string("closecds:") + e.what());
  }
}

void TQZRDataModule::waitrandom(int below) { jarsleep(jarrandom(below)); }

bool TQZRDataModule::connectcdsVantorra(StringList* loglist) {
  if (Simulatefailure) {
    Simulatefailure = false;
    throw std::runtime_error("Connection failure");
  }
  try {
    if (loglist) {
      loglist->Add("Try A");
      loglist->Add(truefalse(cdsVantorra.Active()));
    }
    for (int attempt = 0; !cdsVantorra.Active() && attempt < 3; ++attempt) {
      (void)QZROrderds.opencds(cdsVantorra);
      if (!cdsVantorra.Active()) {
        reporterror("CDS Vantorra did not connect");
        waitrandom(500);
      }
    }
  } catch (const std::exception& e) {
    reporterror(std::string("DB failed connecting cdsVantorra ") + e.what());
    if (loglist) loglist->Add(std::string("connectcdsvantorra:") + e.what());
  }
  return cdsVantorra.Active();
}

bool TQZRDataModule::connectcdsSettings() {
  for (int attempt = 0; !cdsSettings.Active() && attempt < 3; ++attempt) {
    (void)QZRSettingds.opencds(cdsSettings);
    if (!cdsSettings.Active()) {
      reporterror("CDS Settings did not connect");
      waitrandom(500);
    }
  }
  Lastorderreloadtime = platform::now();
  return cdsSettings.Active();
}

// Only when connected and dbconnected is false.
void TQZRDataModule::reconnecttables() {
  if (!SQLConnected() || fDBConnected) return;
  reporterror("Connect tables");
  try {
    if (!cdsVantorra.Active()) {
      reporterror("Connect Vantorra");
      (void)connectcdsVantorra(nullptr);
    }
    if (!cdsSettings.Active()) {
      reporterror("Connect Settings");
      (void)connectcdsSettings();
    }
  } catch (const std::exception& e) {
    reporterror(std::string("Connect tables:") + e.what());
  }
  dbconnected = cdsVantorra.Active() && cdsSettings.Active();
  const bool now = fDBConnected;
  reporterror(truefalse(now));
  if (now) {
    reporterror("Set cds");
    Setcdsetc(nullptr);
  } else {
    reporterror(std::string("Table not connected") + truefalse(cdsVantorra.Active()) +
                truefalse(cdsSettings.Active()));
  }
}

bool TQZRDataModule::restorelentdatabase() {
  for (int round = 1; round <= 3; ++round) {
    if (round == 1) {
      reporterror("Restore " + Databasename + " " + truefalse(fDBConnected));
    } else {
      waitrandom(1000);
      reporterror("Restore try" + inttotext(round) + " " + Databasename);
    }
    try {
      if (!SQLConnected()) {
        // Opened by the module: its to close again when the work on demand is done.
        database->open();
        reopenedlent_ = true;
      }
    } catch (const std::exception& e) {
      reporterror(std::string("Connection error:") + e.what());
      continue;
    }
    if (SQLConnected() && opendatabase(*database, nullptr)) return true;
  }
  return false;
}

bool TQZRDataModule::RestoreConnection() {
  // True only for a module open over a session: a connection that stayed open (the program's,
  // lent to the module, or one a transaction kept open) says nothing of the module's stores,
  // which a close let go or an open that met a loss never bound.
  if (SQLConnected() && sqlinitialised && fDBConnected) return true;
  // A module bound over the caller's database comes back over the same database, and one whose
  // connection stayed open is bound over it again.
  if (database && (lentdatabase_ || SQLConnected())) return restorelentdatabase();
  StringList list;
  const std::string folder = ResetSQLFilesfolder;
  const std::string account = ResetSQLUserAccount;
  reporterror("Restore" + folder + " " + account + " " + truefalse(fDBConnected));
  initialisesql(folder, account, &list);
  const bool firstconnected = SQLConnected();
  if (firstconnected && !fDBConnected) reconnecttables();
  if (!SQLConnected()) {
    waitrandom(1000);
    reporterror("Restore try2" + folder + " " + account);
    initialisesql(folder, account, &list);
    if (SQLConnected() && !fDBConnected) reconnecttables();
    if (!SQLConnected()) {
      waitrandom(1000);
      reporterror("Restore try3" + folder + " " + account);
      initialisesql(folder, account, &list);
      if (SQLConnected() && !fDBConnected) reconnecttables();
    }
  }
  if (firstconnected && !fDBConnected) {
    reporterror("Restore partial success, closing to try again");
    closesql();
    initialisesql(folder, account, &list);
    if (SQLConnected() && !fDBConnected) reconnecttables();
    if (!SQLConnected() || !fDBConnected) {
      reporterror(std::string("Connection failed:") + truefalse(SQLConnected()) + " " +
                  truefalse(fDBConnected));
      closesql();
    }
  }
  return SQLConnected() && dbconnected;
}

void TQZRDataModule::DataModuleDestroy() {
  if (closingdown) return;
  closingdown = true;
  try {
    if (dbconnected) closesql();
    // Table objects flush through their chains, so they go before the chains' connection.
    DBTrace.reset();
    DBJobs.reset();
    DBTray.reset();
    DBOrder.reset();
    DBSetting.reset();
    for (platform::SqlDataSet* cds : {&cdsVantorra, &cdsSettings, &cdsJobs, &cdsTray, &cdsTrace}) {
      try {
        letgo(*cds, "Module");
      } catch (const std::exception& e) {
        addcurrentsessionlog(std::string("Data module close:") + e.what());
      }
      cds->SetConnection(nullptr);
    }
    for (QZRQuery* q : {&SQLVantorradb, &SQLSettingsdb, &SQLJobsdb, &SQLTraydb, &SQLTracedb}) {
      q->Close();
      q->SetConnection(nullptr);
    }
    sqlerrorlist.Clear();
    TableNameslist.Clear();
    Suppliersused.Clear();
    database = nullptr;
    owndatabase_.reset();
  } catch (const std::exception& e) {
    addcurrentsessionlog(std::string("Data module close:") + e.what());
  } catch (...) {
    logcaughtexception("Data module close");
  }
}
