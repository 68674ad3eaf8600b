// The message texts of the order checks and many screen words: one field per message, each
// with its English default, translated through the language messages of the screen "Shared".
#pragma once

#include <string>

// Keeps the order messages in one macro list from which the fields, their translation, their
// defaults and their count are all generated. Code that needs the list defines two macros, one for
// each kind of entry, expands USERCONST_FIELDS with them and undefines them again. X(Yesmess,
// "Yes") thus becomes a string field in userconstdefn, a readmessage call in readfrom, an
// assignment in setdefaults and +1 in the count. Each entry but the last needs its closing
// backslash, and a // comment inside the list would swallow the entries after it, because lines
// are joined before comments are removed.
class langmessdefn;

// X(field, English default) for every message that is read from the language messages;
// X_UNFILLED(field) for the three that are never read and stay empty unless set.
#define USERCONST_FIELDS(X, X_UNFILLED) \
  X(mustbenumericmess, "Must be numeric") \
  X(errbelowminvalmess, "Below Minimum value") \
  X(errabovemaxvalmess, "Above Maximum value") \
  X(errwrongstepmess, "Has to be in steps of") \
  X(errInvalidformatmess, "Is not in correct format") \
  X(Needsasignmess, "needs a sign") \
  X(Minuscylmess, "has to be in minus cyl") \
  X(errorsdetectedmess, "The following errors have been detected") \
  X(Largepowermess, "Click here to confirm large power") \
  X(Differentsphmess, "Click here to confirm different sph signs") \
  X(Differentcylmess, "Click here to confirm different cyl signs") \
  X(DifferentAddmess, "Please confirm different adds") \
  X(Pleaseenterspheremess, "Please enter sphere") \
  X(Smalldepthmess, "Click here to confirm small depth") \
  X(Smallwidthmess, "Click here to confirm small width") \
  X(Smallheightmess, "Click here to confirm height below recommended") \
  X(Tooneartopmess, "Click here to confirm height above recommended") \
  X(Smalldblmess, "Click here to confirm small DBL") \
  X(Smallheightconfirmedmess, "Low.Ht.OK") \
  X_UNFILLED(Bigheightconfirmedmess) \
  X(NotAvailablemess, "Click to confirm Place Order") \
  X(Horizontalprismdirectionneededmess, "Horizontal Prism direction needed") \
  X(Verticalprismdirectionneededmess, "Vertical Prism direction needed") \
  X(Lensclickmess, "Click here to select lens") \
  X(Enterrightlensmess, "Click here to enter RIGHT Lens") \
  X(Enterleftlensmess, "Click here to enter LEFT Lens") \
  X(ClickSpecinsmess, "Click to enter Special Instructions") \
  X(StdSpecinsmess, "Special Instructions") \
  X(ClickPrismmess, "Click to enter Prism") \
  X(StdPrismmess, "Prism") \
  X(Selectmess, "Select ") \
  X(Selectshapemess, "Select Shape") \
  X(Shapebelowpdmess, "Shape size below PD") \
  X(notcompatiblemess, "are not compatible") \
  X(Lensmustbeselectedmess, "Please select a lens") \
  X(UnknownBarcodemess, "Unknown Barcode") \
  X_UNFILLED(JobReferenceMess) \
  X(Blankjobreferencemess, "needs a value") \
  X(JobReferenceLengthMess, "too long") \
  X(InvalidOrdertypemess, "needs to be selected") \
  X(Enterframedescripmess, "Please enter frame description") \
  X(Selectframemess, "Select frame by clicking") \
  X(Centreandedgebothcannotbesetmess, "both cannot be set") \
  X(Inappropriatemess, "is not appropriate") \
  X(OKtoclosemess, "OK to close this screen?") \
  X(Invalidcharinreferencemess, "Sorry, but Reference contains invalid characters eg \" * & ? / \\") \
  X(Creatingmess, "Creating") \
  X(Downloadingmess, "Downloading") \
  X(Busymess, "Busy") \
  X(orderonfilemess, "Reference already used") \
  X(orderinprocessmess, "Reference in use") \
  X(orderenteredtodaymess, "Reference used today") \
  X(Differentlensesmess, "Warning, different lenses") \
  X(DifferentMatCoatmess, "Different Material/Coatings are not allowed") \
  X(DifferentTintMess, "Different tints are not allowed") \
  X(Axiswithzerocylmess, "Warning, Axis but zero cyl!") \
  X(Axisrequiredmess, "Axis required") \
  X(ZeroAxisNotAllowedMess, "Zero is axis not allowed") \
  X(Addrequiredmess, "Add required") \
  X(Invalidmess, "Invalid") \
  X(Differentmess, "Different") \
  X(Clickonshapemess, "Click on a standard shape picture") \
  X(Draftsavedmess, "Draft saved") \
  X(PlacedinQueuemess, "Placed in Queue") \
  X(updatingdatabasemess, "Updating Database") \
  X(Transmittingordermess, "Transmitting Order") \
  X(processingrefmess, "Duplicate call detected") \
  X(emailordermess, "Sending Email to the lab") \
  X(completingupdatemess, "Completing Update") \
  X(DefaultsAppliedmess, "Defaults Applied") \
  X(DefaultsApplied2mess, "Freeform defaults have been applied.\r\nIt is recommended that the values are entered.") \
  X(NeedsPDmess, "Needs PD") \
  X(NeedsShapemess, "Shape is required") \
  X(NeedsBothRXMess, "Needs an RX for both eyes") \
  X(Ordernumbermess, "Order number:") \
  X(Incompatiblehtmess, "Height and direction are not compatible") \
  X(HtBelowMinimummess, "Height below minimum") \
  X(HtAboveminimumFromTopmess, "Height is too near the top of the frame for this lens") \
  X(HtRequiredmess, "Height required") \
  X(Framebtoosmallmess, "Frame depth is below needed for this lens") \
  X(Onlyonepdforsvmess, "Only one PD on Single Vision") \
  X(Polishcodemess, "PO") \
  X(Polishdescripmess, "Polish") \
  X(TraceRequiredmess, "A Trace is required") \
  X(Lenshasmultiplecorridorsmess, "Lens has multiple corridor fittings, please confirm") \
  X(Reduceddianotallowedmess, "Reduced diameter not allowed, please use shape or diameter:") \
  X(RemoteEdgeOnlyallowedforthisLensmess, "Remote Edge only allowed for this lens") \
  X(RemoteEdgenotallowedforthisLensmess, "Remote Edge not allowed for this lens") \
  X(LensandFramenotcompatiblemess, "Lens is not compatible with this frame") \
  X(CoatingandFramenotcompatiblemess, "Coating is not compatible with this frame") \
  X(TintingandFramenotcompatiblemess, "Tinting is not compatible with this frame") \
  X(UVandFramenotcompatiblemess, "UV is not compatible with this frame") \
  X(ConfirmUncutOrdermess, "Please confirm order is for Uncut lenses") \
  X(ConfirmOrQuoteMess, "Please confirm order status") \
  X(ConfirmMess, "Confirmed Order") \
  X(QuoteMess, "Quotation Only") \
  X(WebOrManualOrderMess, "Order on Web or place manually") \
  X(ConfirmPrintOrderMess, "Print Order") \
  X(OrderOnWebMess, "Web") \
  X(OrderManuallyMess, "Manual") \
  X(Pleasetickacceptmess, "Confirmation of accuracy and terms has not been ticked") \
  X(LabDoesNotAllowSendInFrameAndDiameterMess, "Lab does not allow send in frame to diameter") \
  X(Missingmess, "Missing") \
  X(Returnmess, "Return") \
  X(Continuemess, "Continue?") \
  X(Wantedmess, "wanted") \
  X(Yesmess, "Yes") \
  X(Nomess, "No") \
  X(Namemess, "Name") \
  X(Valuemess, "Value") \
  X(RequestOrderDatemess, "Request for Order Delivery Date") \
  X(InvalidCatalogueDiametermess, "Ordered diameter (xx) is not in the catalogue, use (yy)") \
  X(OrderDiatoosmallmess, "Ordered diameter is too small") \
  X(JobMess, "Job") \
  X(TrayMess, "Tray") \
  X(Totalmess, "Total") \
  X(InvalidUserMess, "There is a problem with the user login") \
  X(BothEyesMess, "Both eyes need to be traced for this frame and order type") \
  X(HolesNeeded, "Drill data missing from OMA file") \
  X(OvalHeightTooSmallMess, "Oval vertical dimension too small") \
  X(OvalDimensionsTooDifferentMess, "Difference between oval horizontal and vertical values too big") \
  X(Referencemess, "Reference") \
  X(Ordertypemess, "Order Type") \
  X(Sourcemess, "Source") \
  X(Rightmess, "Right") \
  X(Leftmess, "Left") \
  X(PDMess, "PD") \
  X(NearPDMess, "Near PD") \
  X(HeightMess, "Height") \
  X(Directionmess, "Direction") \
  X(Basemess, "Base") \
  X(Edgemess, "Edge") \
  X(Centremess, "Centre") \
  X(Diametermess, "Diameter") \
  X(Spheremess, "Sphere") \
  X(Cylindermess, "Cylinder") \
  X(Axismess, "Axis") \
  X(Additionmess, "Addition") \
  X(Horizontalmess, "Horizontal") \
  X(Verticalmess, "Vertical") \
  X(Decentrationmess, "Decentration") \
  X(Inactivetimemess, "Session time expired") \
  X(LargeDiffMess, "There is a large difference in ") \
  X(Corridormess, "Corridor") \
  X(ShowMessageMessage, "ShowMessageMessage") \
  X(Prioritymess, "Priority") \
  X_UNFILLED(ColourMissingMess) \
  X(Oddcoloursmess, "There has to be the same colour/material.") \
  X(Odddesignsmess, "There has to be the same design.") \
  X(Oddtreatmess, "There has to be the same treatment") \
  X(Oddcorridorsmess, "There has to be the same corridor.") \
  X(CannotMixFinishedmess, "Cannot Mix Rx and Stock lenses") \
  X(Invalidbaseforpowermess, "Invalid Power for Base") \
  X(Toomanycharactersmess, "Too many characters") \
  X(Lensesreceivedmess, "Lenses received") \
  X(Jobreceivedmess, "Job Received") \
  X(Missingtracemess, "Missing trace") \
  X(InsufficientPointsmess, "Insufficient Points") \
  X(FrameReceivedmess, "Frame Received") \
  X(ComboManufmess, "Combo Package") \
  X(LocalManufmess, "Local")

// A new object holds empty strings: nothing here runs on construction, so setdefaults or readfrom
// must be called before the texts are shown. readfrom needs no earlier setdefaults, since it
// passes each default along with its field. Calling setdefaults after readfrom puts the English
// texts back over the translations. Both work through the list from top to bottom, so the order of
// the entries is also the order of the readmessage calls. The field's name is not turned into text
// in either of them: readmessage is handed the field and its default, not the identifier.
struct userconstdefn {
// The default text is dropped here on purpose of the declaration alone: a field starts empty and
// gets its text from setdefaults or readfrom.
#define USERCONST_DECLARE(name, text) std::string name;
// Unfilled entries are declared just like the others, so other code can read and assign them in
// the same way. They differ only in the two methods below, where their macro expands to nothing. A
// text put into one of them, such as ColourMissingMess, therefore survives both readfrom and
// setdefaults.
#define USERCONST_DECLARE_UNFILLED(name) std::string name;
  // There is no semicolon after the expansion because each generated declaration brings its own.
  // The fields are laid out in list order, so moving an entry changes the layout of the struct,
  // and everything that includes this header has to be rebuilt together.
  USERCONST_FIELDS(USERCONST_DECLARE, USERCONST_DECLARE_UNFILLED)
#undef USERCONST_DECLARE
#undef USERCONST_DECLARE_UNFILLED

  // Every field that has a default gets its translation from langmess (the default itself when
  // there is none); the three unfilled fields are left as they are.
  void readfrom(langmessdefn& langmess);
  // Every field that has a default gets that English default.
  void setdefaults();
  // Counts both kinds of entry, the unfilled ones included. A static_assert in userconst.cpp
  // compares it with the list, so the two must change together: one more X line makes the list 162
  // long, and the build stops until this says 162 as well. Being static, it takes no room in the
  // objects.
  static constexpr int fieldcount = 161;
};

// Holds the message texts by value, so each object has its own full set of strings and copying one
// copies them all. A new object's texts are empty until inpmess is filled.
struct tmessagesdefn {
  userconstdefn inpmess;
};
