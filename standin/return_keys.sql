-- The keys of the return tables. A returned row is what one inspection (a parcel in one download)
-- found: the same row sent again, after a lost reply or with a card returned again at any station,
-- is refused with ORA-20001, which the station takes as "already stored"; the same values found by
-- another inspection of the parcel (a campaign a year later, the parcel downloaded again after a
-- cancellation) are a row of their own.
-- A parcel's row carries its download (NUME_SCAR); the survey rows carry none, and the station
-- gives every row of one inspection one work date (DATA_LAV) that each return of it reuses, so
-- there the date stands for the inspection. A photo is told by its own time.
-- A Null counts as ''. Run on every open, so a database made before these keys gets them.
--
-- The date of each inspection (a parcel in one download), written by the first return that sends
-- anything of it, open parcels included, and read back by every later one from any station or
-- card of the package: one row an inspection.
CREATE TABLE IF NOT EXISTS PALMR_ISPEZIONI (ID_PART TEXT, NUME_SCAR INTEGER, DATA_LAV TEXT);
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_ISPEZIONI_KEY ON PALMR_ISPEZIONI (ID_PART, NUME_SCAR);
-- Each returned row asks whether its download is registered: found by number, not by a scan.
CREATE INDEX IF NOT EXISTS PALM_SCARICHI_NUME ON PALM_SCARICHI (NUME_SCAR);
DROP INDEX IF EXISTS PALMR_UTIL_RILE_KEY;
DROP INDEX IF EXISTS PALMR_NORME_RILE_KEY;
DROP INDEX IF EXISTS PALMR_FAG_RILE_KEY;
-- A parcel's work in one download by its values, but the date: a parcel closed anew (another
-- flag or inspector) is added beside the first closing, and both keep the inspection's date.
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_PART_DICH_KEY ON PALMR_PART_DICH (ID_PART, IFNULL(NUME_SCAR, ''),
  IFNULL(COORDX, ''), IFNULL(COORDY, ''), IFNULL(TIPO_LAVO, ''), IFNULL(NUME_FOTO_RICH, ''), IFNULL(FLAG_LAVO, ''),
  IFNULL(COD_AGRONOMO, ''));
-- A survey row by its inspection's date and its values (the handheld refuses a row equal to one
-- already there).
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_UTIL_RILE_LAV_KEY ON PALMR_UTIL_RILE (ID_PART, IFNULL(DATA_LAV, ''),
  CODI_UTIL, STAT_COLT, IFNULL(NOTE, ''), IFNULL(COORDX, ''), IFNULL(COORDY, ''));
-- Plain columns (the table keeps a Null violation as ''): the norms take the heaviest batches, and
-- an expression key slows them beyond what other users may wait. A row without a date, which the
-- station never sends, is keyed by the partial index.
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_NORME_RILE_LAV_KEY ON PALMR_NORME_RILE (ID_PART, DATA_LAV, CODI_NORMA,
  VIOLAZIONE);
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_NORME_RILE_SENZA_LAV_KEY ON PALMR_NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE)
  WHERE DATA_LAV IS NULL;
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_FAG_RILE_LAV_KEY ON PALMR_FAG_RILE (ID_PART, IFNULL(DATA_LAV, ''), PROG_POLI,
  IFNULL(SEST_REGO, ''), IFNULL(DIST_TRA_FILA, ''), IFNULL(DIST_SU_FILA, ''), IFNULL(NUME_NOCC, ''),
  IFNULL(NUME_NOCE, ''), IFNULL(NUME_MAND, ''), IFNULL(NUME_PIST, ''), IFNULL(NUME_CARR, ''), IFNULL(NUME_CAST, ''),
  IFNULL(NUME_ALTR, ''), IFNULL(FLAG_PROD, ''), IFNULL(FLAG_ERBA, ''));
-- A photo by the parcel, its number on the handheld and what its info file holds: the time it
-- was taken, where and which way. A photo retaken under a freed number, or a second handheld's
-- photo of the same number, was taken at another time. Its FILENAME carries the return number.
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_FOTO_RILE_KEY ON PALMR_FOTO_RILE (ID_PART, PROG_FOTO, IFNULL(DATA_LAV, ''),
  IFNULL(COORDX, ''), IFNULL(COORDY, ''), IFNULL(ANGOLO, ''));
--
-- The parcels each download held: every mark of a work-list parcel with a download
-- (KEBOPLAV.NUME_SCAR_PALM set, on insert or update, from any connection) adds the parcel, by the
-- handheld's key, to that download's record; a parcel released since stays in it. Requests never
-- write it: an inspection row is taken only for a parcel its download holds or held. The triggers
-- are made anew on each open, so a database made before takes their present form.
CREATE TABLE IF NOT EXISTS STANDIN_DOWNLOAD_PARCELS (NUME_SCAR INTEGER NOT NULL, ID_PART TEXT NOT NULL,
  PRIMARY KEY (NUME_SCAR, ID_PART)) WITHOUT ROWID;
DROP TRIGGER IF EXISTS STANDIN_DOWNLOAD_PARCELS_INSERT;
CREATE TRIGGER STANDIN_DOWNLOAD_PARCELS_INSERT AFTER INSERT ON KEBOPLAV
  WHEN NEW.NUME_SCAR_PALM IS NOT NULL AND NEW.COD_NAZIONALE IS NOT NULL AND NEW.PARTICELLA IS NOT NULL BEGIN
  INSERT OR IGNORE INTO STANDIN_DOWNLOAD_PARCELS (NUME_SCAR, ID_PART) VALUES (NEW.NUME_SCAR_PALM,
    NEW.COD_NAZIONALE || printf('%04d', NEW.FOGLIO) || NEW.PARTICELLA ||
    CASE WHEN NEW.SUB IS NULL OR NEW.SUB = ' ' THEN '_' ELSE NEW.SUB END);
END;
DROP TRIGGER IF EXISTS STANDIN_DOWNLOAD_PARCELS_UPDATE;
CREATE TRIGGER STANDIN_DOWNLOAD_PARCELS_UPDATE AFTER UPDATE OF NUME_SCAR_PALM ON KEBOPLAV
  WHEN NEW.NUME_SCAR_PALM IS NOT NULL AND NEW.NUME_SCAR_PALM IS NOT OLD.NUME_SCAR_PALM
    AND NEW.COD_NAZIONALE IS NOT NULL AND NEW.PARTICELLA IS NOT NULL BEGIN
  INSERT OR IGNORE INTO STANDIN_DOWNLOAD_PARCELS (NUME_SCAR, ID_PART) VALUES (NEW.NUME_SCAR_PALM,
    NEW.COD_NAZIONALE || printf('%04d', NEW.FOGLIO) || NEW.PARTICELLA ||
    CASE WHEN NEW.SUB IS NULL OR NEW.SUB = ' ' THEN '_' ELSE NEW.SUB END);
END;
-- The marks made before the record (a database of before it, rows written with the triggers off).
INSERT OR IGNORE INTO STANDIN_DOWNLOAD_PARCELS (NUME_SCAR, ID_PART)
  SELECT NUME_SCAR_PALM, COD_NAZIONALE || printf('%04d', FOGLIO) || PARTICELLA ||
    CASE WHEN SUB IS NULL OR SUB = ' ' THEN '_' ELSE SUB END
  FROM KEBOPLAV WHERE NUME_SCAR_PALM IS NOT NULL AND COD_NAZIONALE IS NOT NULL AND PARTICELLA IS NOT NULL;
