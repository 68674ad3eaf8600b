-- Tables the library expects to find in a lab database and only upgrades, never creates:
-- settings, customer, prices and tray (the business tables) and orders, jobs and trace (the
-- lab data module; jobs, tray and trace are optional there). The tests and the local database
-- of "make run" both load this file; every statement is safe to run again.
--
-- Where the library reads a column by name or position, that name and position are kept:
--   settings  IDField (key, column 0), Setting (column 1, 255 wide as the current layout has
--             it), Comment (optional; read when present).
--   customer  the 34 base columns in positional order; Account (0), Email (10, at least 100
--             wide, narrower ones are widened), Salespersoncode (31) and BankAccount (33) are
--             named. The upgrade on open adds the later columns (Owner AFTER BankAccount ...
--             PrefDesigner), 92 in all.
--   prices    17 columns in positional order; priceindex (0, the key: 12 + product width +
--             6 + 2 characters), productid (2, its width is the key's product width),
--             PriceDescrip (16).
--   tray      TrayId (0, key), orderid (1).
--   orders    AutoJobnum (0, unique job number), OrderID (1, the update key: account padded
--             to 10 + reference padded to 30), then the columns the lab data module selects
--             and writes when present.
--   jobs      AutoJobnum (64-bit), OrderId, JobData, TrackData, PriceData, CommentData, SFData
--             (the jobs table object's column list).
--   trace     OrderId, Jobnum, Updated, Tracedata, TraceId (the trace table object's column
--             list); TraceId numbers the rows, so an order may hold several traces.
--   jarapplymarks  Token (key), Made: the library's marker rows, one for each write of its own
--             whose answer to its COMMIT may be lost; an account that may only SELECT, INSERT,
--             UPDATE, DELETE and EXECUTE keeps them in this table.
-- Names, types and widths the library does not fix are plausible choices kept minimal (the
-- library reads everything as text): codes as short VARCHARs, stamps as "yymmddhhnnss" text,
-- Booleans as CHAR(1) "1"/"0", money as DECIMAL, long texts as LONGTEXT. All tables are
-- InnoDB in latin1, the character set of the tables the library creates.

CREATE TABLE IF NOT EXISTS `settings` (
  `IDField` VARCHAR(50) NOT NULL,
  `Setting` VARCHAR(255) NULL DEFAULT NULL,
  `Comment` VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (`IDField`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE IF NOT EXISTS `customer` (
  `Account` VARCHAR(10) NOT NULL,
  `StatusCode` CHAR(1) NULL DEFAULT NULL,
  `Name` VARCHAR(60) NULL DEFAULT NULL,
  `Address1` VARCHAR(60) NULL DEFAULT NULL,
  `Address2` VARCHAR(60) NULL DEFAULT NULL,
  `Town` VARCHAR(40) NULL DEFAULT NULL,
  `County` VARCHAR(40) NULL DEFAULT NULL,
  `Postcode` VARCHAR(12) NULL DEFAULT NULL,
  `Telephone` VARCHAR(30) NULL DEFAULT NULL,
  `Fax` VARCHAR(30) NULL DEFAULT NULL,
  `Email` VARCHAR(100) NULL DEFAULT NULL,
  `MatchCode` VARCHAR(20) NULL DEFAULT NULL,
  `StatementAccount` VARCHAR(10) NULL DEFAULT NULL,
  `InvoiceAccount` VARCHAR(10) NULL DEFAULT NULL,
  `DeliveryAccount` VARCHAR(10) NULL DEFAULT NULL,
  `Chain` VARCHAR(10) NULL DEFAULT NULL,
  `ChainRef` VARCHAR(20) NULL DEFAULT NULL,
  `BuyingGroup` VARCHAR(10) NULL DEFAULT NULL,
  `PriceLists1` VARCHAR(30) NULL DEFAULT NULL,
  `PriceLists2` VARCHAR(30) NULL DEFAULT NULL,
  `PriceLists3` VARCHAR(30) NULL DEFAULT NULL,
  `PriceLists4` VARCHAR(30) NULL DEFAULT NULL,
  `ExtraPriceLists` VARCHAR(30) NULL DEFAULT NULL,
  `DiscountId` VARCHAR(10) NULL DEFAULT NULL,
  `CountryCode` VARCHAR(3) NULL DEFAULT NULL,
  `CurrencyCode` VARCHAR(3) NULL DEFAULT NULL,
  `LanguageCode` VARCHAR(3) NULL DEFAULT NULL,
  `Postage` VARCHAR(4) NULL DEFAULT NULL,
  `VATCode` CHAR(1) NULL DEFAULT NULL,
  `Contact` VARCHAR(60) NULL DEFAULT NULL,
  `Comments` VARCHAR(255) NULL DEFAULT NULL,
  `Salespersoncode` VARCHAR(10) NULL DEFAULT NULL,
  `RegionCode` VARCHAR(10) NULL DEFAULT NULL,
  `BankAccount` VARCHAR(30) NULL DEFAULT NULL,
  PRIMARY KEY (`Account`),
  KEY `MatchCode` (`MatchCode`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- The index on productid ("Index2") is added by the prices table itself when missing.
CREATE TABLE IF NOT EXISTS `prices` (
  `priceindex` VARCHAR(40) NOT NULL,
  `customerid` VARCHAR(12) NULL DEFAULT NULL,
  `productid` VARCHAR(20) NULL DEFAULT NULL,
  `productsize` VARCHAR(6) NULL DEFAULT NULL,
  `dateid` VARCHAR(4) NULL DEFAULT NULL,
  `daterange` VARCHAR(30) NULL DEFAULT NULL,
  `pricegrid` VARCHAR(255) NULL DEFAULT NULL,
  `prices` VARCHAR(255) NULL DEFAULT NULL,
  `discounts` VARCHAR(255) NULL DEFAULT NULL,
  `minpower` INT NULL DEFAULT NULL,
  `maxpower` INT NULL DEFAULT NULL,
  `maxcyl` INT NULL DEFAULT NULL,
  `minadd` INT NULL DEFAULT NULL,
  `maxadd` INT NULL DEFAULT NULL,
  `prism` INT NULL DEFAULT NULL,
  `extrasprefix` VARCHAR(10) NULL DEFAULT NULL,
  `PriceDescrip` VARCHAR(60) NULL DEFAULT NULL,
  PRIMARY KEY (`priceindex`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE IF NOT EXISTS `tray` (
  `TrayId` VARCHAR(10) NOT NULL,
  `orderid` VARCHAR(40) NULL DEFAULT NULL,
  PRIMARY KEY (`TrayId`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

-- orders: the six columns every orders table has, then the job data, tracking text and tray,
-- then the optional columns in the order and with the definitions the order table object's
-- upgrade script adds them. The job number is unique.
CREATE TABLE IF NOT EXISTS `orders` (
  `AutoJobnum` INT NOT NULL,
  `OrderID` VARCHAR(40) NOT NULL,
  `AccountNo` VARCHAR(10) NULL DEFAULT NULL,
  `Reference` VARCHAR(30) NULL DEFAULT NULL,
  `OrderStatus` SMALLINT NULL DEFAULT NULL,
  `EnteredDate` VARCHAR(12) NULL DEFAULT NULL,
  `ReceivedDate` VARCHAR(12) NULL DEFAULT NULL,
  `JobData` LONGTEXT NULL DEFAULT NULL,
  `TrackData` LONGTEXT NULL DEFAULT NULL,
  `JobTray` VARCHAR(10) NULL DEFAULT NULL,
  `TargetDays` SMALLINT(5) UNSIGNED NULL,
  `TotalList` FLOAT UNSIGNED,
  `TotalNett` FLOAT UNSIGNED,
  `TotalCost` FLOAT UNSIGNED,
  `SupplierCode` VARCHAR(8) NULL,
  `SupplierStatus` SMALLINT(5) UNSIGNED NULL,
  `TotalPost` FLOAT UNSIGNED,
  `FrameStatus` CHAR(1) NULL,
  `StockPicked` CHAR(1) NULL,
  `SupplierDelivery` CHAR(6) NULL,
  `Attributes` VARCHAR(10) NULL,
  `Cancelled` VARCHAR(10) NULL,
  `Version` VARCHAR(2) NULL,
  `Completed` VARCHAR(10) NULL,
  `LastActivity` VARCHAR(10) NULL,
  PRIMARY KEY (`OrderID`),
  UNIQUE KEY `AutoJobnum` (`AutoJobnum`),
  KEY `AccountNo` (`AccountNo`),
  KEY `EnteredDate` (`EnteredDate`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;

CREATE TABLE IF NOT EXISTS `jobs` (
  `AutoJobnum` BIGINT NOT NULL,
  `OrderId` VARCHAR(40) NOT NULL,
  `JobData` LONGTEXT NULL DEFAULT NULL,
  `TrackData` LONGTEXT NULL DEFAULT NULL,
  `PriceData` LONGTEXT NULL DEFAULT NULL,
  `CommentData` LONGTEXT NULL DEFAULT NULL,
  `SFData` LONGTEXT NULL DEFAULT NULL,
  PRIMARY KEY (`OrderId`),
  KEY `AutoJobnum` (`AutoJobnum`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
ALTER TABLE `jobs` MODIFY `AutoJobnum` BIGINT NOT NULL;

CREATE TABLE IF NOT EXISTS `trace` (
  `OrderId` VARCHAR(40) NOT NULL,
  `Jobnum` BIGINT NULL DEFAULT NULL,
  `Updated` VARCHAR(12) NULL DEFAULT NULL,
  `Tracedata` LONGTEXT NULL DEFAULT NULL,
  `TraceId` BIGINT NOT NULL AUTO_INCREMENT,
  KEY `OrderId` (`OrderId`),
  KEY `Jobnum` (`Jobnum`),
  KEY `Updated` (`Updated`),
  PRIMARY KEY (`TraceId`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
-- An older trace table gets the job number column; one that has it is left alone, without a note.
SET @drenmor_upgrade = (SELECT IF(COUNT(*) = 0,
  'ALTER TABLE `trace` ADD COLUMN `Jobnum` BIGINT NULL DEFAULT NULL AFTER `OrderId`', 'DO 0')
  FROM information_schema.columns
  WHERE table_schema = DATABASE() AND table_name = 'trace' AND column_name = 'Jobnum');
PREPARE drenmor_upgrade FROM @drenmor_upgrade;
EXECUTE drenmor_upgrade;
DEALLOCATE PREPARE drenmor_upgrade;
-- An older trace table keyed by the order key holds one trace per order: it gets the row
-- number as its key (its rows numbered in place) and keeps the order key as an index.
SET @tracekey = (SELECT IF(SUM(column_name = 'TraceId') > 0, 'DO 0', CONCAT('ALTER TABLE `trace`', IF(SUM(column_key = 'PRI') > 0, ' DROP PRIMARY KEY,', ''), ' ADD COLUMN `TraceId` BIGINT NOT NULL AUTO_INCREMENT, ADD PRIMARY KEY (`TraceId`), ADD INDEX IF NOT EXISTS `OrderId` (`OrderId`)')) FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = 'trace');
PREPARE tracekey FROM @tracekey;
EXECUTE tracekey;
DEALLOCATE PREPARE tracekey;

CREATE TABLE IF NOT EXISTS `jarapplymarks` (
  `Token` CHAR(32) NOT NULL,
  `Made` DATETIME NOT NULL,
  PRIMARY KEY (`Token`),
  KEY (`Made`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
