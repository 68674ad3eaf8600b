// The data application object's families of the hotel and checkout, ERP link and log, chase,
// message, measure, tracker and courier tables, the closing of the KPI and trend tables that
// callers open through opentablefamily, and the accessor of the safety table.
#include "tables/zydataapp.h"

// ---- Hotel and checkout -----------------------------------------------------------------------

void zydataapp::OpenHoteltable(const std::string& /*userid*/) {
  opentablefamily(hotelobj, HotelOpened, &tzyhotel::createhoteltable, &tzyhotel::openprimary,
                  true);
  opentablefamily(checkoutobj, CheckOutOpened, &tzycheckout::createCheckouttable,
                  &tzycheckout::openprimary, true);
}

bool zydataapp::CheckHotelOpen(const std::string& userid) {
  // Answered from both tables as they can be used now.
  if (HotelOpened && CheckOutOpened && hotelobj && checkoutobj) {
    if (hotelobj->usable() && checkoutobj->usable()) return true;
    if (hotelobj->TableOpen && checkoutobj->TableOpen) return false;
  }
  // A table that is not open is opened again, with the other.
  HotelOpened = CheckOutOpened = false;
  try {
    OpenHoteltable(userid);
  } catch (...) {
    logcaught("CheckHotelOpen");
    return false;
  }
  return HotelOpened && CheckOutOpened;
}

void zydataapp::CloseHotel() {
  closetablefamily(hotelobj, HotelOpened);
  closetablefamily(checkoutobj, CheckOutOpened);
}

// ---- ERP links and their log ------------------------------------------------------------------

void zydataapp::OpenERPtable(const std::string& /*userid*/) {
  if (ERPOpened) return;
  if (!ERPlogobj && dbobj) {
    ERPlogobj = std::make_unique<tzyerplog>();
    if (!ERPlogobj->TableExists(*dbobj, tzyerplog::zytablename))
      ERPlogobj->createerplogtable(*dbobj);
    ERPlogobj->opentable(dbobj->databasename);
    ERPlogobj->refreshonfind = false;
  }
  opentablefamily(ERPobj, ERPOpened, &tzyerp::createerptable, &tzyerp::opentable);
  if (ERPobj) ERPobj->erplog = ERPlogobj.get();
}

bool zydataapp::CheckERPOpen(const std::string& userid) {
  return checktablefamily(ERPobj, ERPOpened, [&] { OpenERPtable(userid); });
}

void zydataapp::CloseERP() {
  closetablefamily(ERPobj, ERPOpened);
  if (ERPlogobj) {
    ERPlogobj->close();
    ERPlogobj.reset();
  }
}

// ---- Chases and messages ----------------------------------------------------------------------

void zydataapp::OpenChasetable(const std::string& /*userid*/) {
  opentablefamily(chaseobj, ChaseOpened, &tzychaser::createChasetable, &tzychaser::openprimary);
}
bool zydataapp::CheckChaseOpen(const std::string& userid) {
  return checktablefamily(chaseobj, ChaseOpened, [&] { OpenChasetable(userid); });
}
void zydataapp::CloseChase() { closetablefamily(chaseobj, ChaseOpened); }

void zydataapp::OpenMessagetable(const std::string& /*userid*/) {
  opentablefamily(messageobj, MessageOpened, &tzymessage::createMessagetable,
                  &tzymessage::openprimary);
}
bool zydataapp::CheckMessageOpen(const std::string& userid) {
  return checktablefamily(messageobj, MessageOpened, [&] { OpenMessagetable(userid); });
}
void zydataapp::CloseMessage() { closetablefamily(messageobj, MessageOpened); }

// ---- Measures and trackers --------------------------------------------------------------------

void zydataapp::OpenMeasuretable(const std::string& /*userid*/) {
  opentablefamily(measureobj, MeasureOpened, &tzyMeasure::createmeasuretable,
                  &tzyMeasure::openprimary);
}
bool zydataapp::CheckMeasureOpen(const std::string& userid) {
  return checktablefamily(measureobj, MeasureOpened, [&] { OpenMeasuretable(userid); });
}
void zydataapp::CloseMeasure() { closetablefamily(measureobj, MeasureOpened); }

void zydataapp::OpenTrackertable(const std::string& /*userid*/) {
  opentablefamily(trackerobj, TrackerOpened, &tzytracker::createtrackertable,
                  &tzytracker::openprimary);
}
bool zydataapp::CheckTrackerOpen(const std::string& userid) {
  return checktablefamily(trackerobj, TrackerOpened, [&] { OpenTrackertable(userid); });
}
void zydataapp::CloseTracker() { closetablefamily(trackerobj, TrackerOpened); }

// ---- Couriers ---------------------------------------------------------------------------------

void zydataapp::OpenCouriertable(const std::string& /*userid*/) {
  opentablefamily(courierobj, CourierOpened, &tzycourier::createcouriertable,
                  &tzycourier::openprimary);
}
bool zydataapp::CheckCourierOpen(const std::string& userid) {
  return checktablefamily(courierobj, CourierOpened, [&] { OpenCouriertable(userid); });
}
void zydataapp::CloseCourier() { closetablefamily(courierobj, CourierOpened); }

// ---- Tables opened by callers -----------------------------------------------------------------

void zydataapp::closehoteltables() {
  auto closeone = [](auto& obj) {
    if (obj) {
      obj->close();
      obj.reset();
    }
  };
  closeone(kpiobj);
  closeone(Trendsobj);
}

tzysafety* getsafetytableobj() {
  return globalzydataapp ? globalzydataapp->SafetytableObj.get() : nullptr;
}
