-- How the versions of a unit (KEBOUIU rows) follow one another. Run on every open after
-- schema.sql, so a database made before gets the rules as they are now.
--
-- Unit versions are dated by the server's clock, never by a client's. A row a write batch
-- inserts starts at the batch's time (STANDIN_BATCH), or one second after the latest start among
-- the rows it closes when that is later (a row dated by a faster clock, or a clock put back), and
-- every unit row a batch closes ends one second before the batch's time, never before its own
-- start: a unit's versions follow one another with no second at which two are valid, and each is
-- valid at one second at least. Rows written outside a batch (the demo data) start when they say,
-- or now, and close the row before them one second before that.
-- A new version closes the open row of the same parcel key and UNIMM (a save sends a changed
-- unit's new version and a new unit alike, with no key of the row it follows, so the server
-- cannot tell a new unit under a number another clerk has taken since the client's load: the
-- client's check before the send stops that one); a unit row that is the
-- daughter of a pending renumbering (kind 2) is the mother's new version under its new number:
-- the mother's open row closes too, one that was there before the batch: a row the same batch
-- inserted under the mother's number is another unit (a new unit 2 beside the renumbering of
-- the old unit 2 onto 4), never the mother. (A second row of one number in one batch still
-- follows the first, so a number has one valid row at any second.)
-- What a request may change of a unit row once it is there (close it while open, nothing else)
-- is the rights' rule (Rights.h), checked row by row.
-- A pending transformation's mother is the row that was valid under its number: once a batch
-- closes it other than by a new version under that number (cancelled, or renumbered by its
-- renumbering's daughter), the batch's commit records it in STANDIN_MOTHER_GONE, and the
-- transformation check (Database::checkTransformation) no longer takes a unit that holds the
-- number since for the mother.
BEGIN;
-- The unit rows the write batch running has inserted, and those it has closed with the row that
-- took each one's place (Null: the request closed it itself); emptied with STANDIN_BATCH before
-- the commit, so every other connection finds them empty.
CREATE TABLE IF NOT EXISTS STANDIN_BATCH_UIU (PKID_UIU INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS STANDIN_BATCH_CLOSED (PKID_UIU INTEGER PRIMARY KEY, SUCCESSOR INTEGER);
-- Mother rows of transformations that a batch closed as cancelled or renumbered.
CREATE TABLE IF NOT EXISTS STANDIN_MOTHER_GONE (ID_TRASF INTEGER NOT NULL, PKID_UIU INTEGER NOT NULL,
  PRIMARY KEY (ID_TRASF, PKID_UIU));
DROP TRIGGER IF EXISTS KEBOUIU_NEW_VERSION;
DROP TRIGGER IF EXISTS KEBOUIU_CLOSED;
DROP VIEW IF EXISTS STANDIN_UIU_SUCCESSION;
DROP VIEW IF EXISTS STANDIN_BATCH_MOTHERS_GONE;
CREATE VIEW STANDIN_UIU_SUCCESSION AS SELECT N.PKID_UIU AS NEW_PKID, O.PKID_UIU AS OLD_PKID,
  O.DATA_INIZIO_VAL AS OLD_START
  FROM KEBOUIU N JOIN KEBOUIU O ON O.PKID_UIU <> N.PKID_UIU AND O.COD_NAZIONALE = N.COD_NAZIONALE
    AND O.FOGLIO = N.FOGLIO AND O.DATA_FINE_VAL = '99991231000000'
    AND ((O.PARTICELLA = N.PARTICELLA AND O.SUB = N.SUB AND O.UNIMM = N.UNIMM)
      OR (O.PKID_UIU NOT IN (SELECT PKID_UIU FROM STANDIN_BATCH_UIU)
      AND EXISTS (SELECT 1 FROM KEBOFRAZUI F WHERE F.FLAG_TIPO_TRASF = '2' AND F.FLAG_LAVO = '0'
        AND F.COD_NAZIONALE = N.COD_NAZIONALE AND F.FOGLIO = N.FOGLIO AND F.PART_FIGLIA = N.PARTICELLA
        AND F.SUB_FIGLIA = N.SUB AND CAST(F.UNIMM_FIGLIA AS INTEGER) = N.UNIMM
        AND F.PART_MADRE = O.PARTICELLA AND F.SUB_MADRE = O.SUB AND CAST(F.UNIMM_MADRE AS INTEGER) = O.UNIMM)));
CREATE TRIGGER KEBOUIU_NEW_VERSION AFTER INSERT ON KEBOUIU BEGIN
  UPDATE KEBOUIU SET DATA_INIZIO_VAL = COALESCE(
      (SELECT MAX(B.STAMP, COALESCE(strftime('%Y%m%d%H%M%S', substr(MAX(S.OLD_START), 1, 4) || '-' ||
          substr(MAX(S.OLD_START), 5, 2) || '-' || substr(MAX(S.OLD_START), 7, 2) || ' ' ||
          substr(MAX(S.OLD_START), 9, 2) || ':' || substr(MAX(S.OLD_START), 11, 2) || ':' ||
          substr(MAX(S.OLD_START), 13, 2), '+1 second'), ''))
       FROM STANDIN_BATCH B LEFT JOIN STANDIN_UIU_SUCCESSION S ON S.NEW_PKID = NEW.PKID_UIU),
      NEW.DATA_INIZIO_VAL, strftime('%Y%m%d%H%M%S','now','localtime'))
  WHERE PKID_UIU = NEW.PKID_UIU;
  INSERT OR IGNORE INTO STANDIN_BATCH_CLOSED (PKID_UIU, SUCCESSOR)
    SELECT OLD_PKID, NEW.PKID_UIU FROM STANDIN_UIU_SUCCESSION
    WHERE NEW_PKID = NEW.PKID_UIU AND EXISTS (SELECT 1 FROM STANDIN_BATCH);
  UPDATE KEBOUIU SET UTENTE_FINE = NEW.UTENTE, DATA_FINE_VAL = (SELECT strftime('%Y%m%d%H%M%S',
      substr(V.DATA_INIZIO_VAL, 1, 4) || '-' || substr(V.DATA_INIZIO_VAL, 5, 2) || '-' ||
      substr(V.DATA_INIZIO_VAL, 7, 2) || ' ' || substr(V.DATA_INIZIO_VAL, 9, 2) || ':' ||
      substr(V.DATA_INIZIO_VAL, 11, 2) || ':' || substr(V.DATA_INIZIO_VAL, 13, 2), '-1 second')
    FROM KEBOUIU V WHERE V.PKID_UIU = NEW.PKID_UIU)
  WHERE PKID_UIU IN (SELECT OLD_PKID FROM STANDIN_UIU_SUCCESSION WHERE NEW_PKID = NEW.PKID_UIU);
  INSERT INTO STANDIN_BATCH_UIU (PKID_UIU) SELECT NEW.PKID_UIU WHERE EXISTS (SELECT 1 FROM STANDIN_BATCH);
END;
-- A unit row that closes takes its open address links with it (a new version gets its own from
-- the staging rows). Closed by a write batch, it ends one second before the batch's time, never
-- before its own start, whatever end the client sent.
CREATE TRIGGER KEBOUIU_CLOSED AFTER UPDATE OF DATA_FINE_VAL ON KEBOUIU
WHEN OLD.DATA_FINE_VAL = '99991231000000' AND NEW.DATA_FINE_VAL <> '99991231000000' BEGIN
  UPDATE KEBOUIU SET DATA_FINE_VAL = (SELECT MAX(B.BEFORE, COALESCE(NEW.DATA_INIZIO_VAL, '')) FROM STANDIN_BATCH B)
  WHERE PKID_UIU = NEW.PKID_UIU AND EXISTS (SELECT 1 FROM STANDIN_BATCH);
  INSERT OR IGNORE INTO STANDIN_BATCH_CLOSED (PKID_UIU, SUCCESSOR)
    SELECT NEW.PKID_UIU, NULL WHERE EXISTS (SELECT 1 FROM STANDIN_BATCH);
  UPDATE KEBOCIVI_UIU SET UTENTE_FINE = NEW.UTENTE_FINE,
    DATA_FINE_VAL = (SELECT U.DATA_FINE_VAL FROM KEBOUIU U WHERE U.PKID_UIU = NEW.PKID_UIU)
  WHERE PKID_UIU = NEW.PKID_UIU AND DATA_FINE_VAL = '99991231000000';
END;
-- What the batch running did to the mothers of pending transformations, read by its commit: a
-- mother row that was there before the batch and that the batch closed, when the request closed
-- it itself, or the row that took its place holds another number, or it is a renumbering's
-- mother and the batch inserted the renumbering's daughter as no version of a row of the
-- daughter's number (a new unit of the mother's number may have taken the mother's place first).
CREATE VIEW STANDIN_BATCH_MOTHERS_GONE AS SELECT DISTINCT F.ID_TRASF, O.PKID_UIU
  FROM STANDIN_BATCH_CLOSED C JOIN KEBOUIU O ON O.PKID_UIU = C.PKID_UIU
  JOIN KEBOFRAZUI F ON F.FLAG_LAVO = '0' AND F.COD_NAZIONALE = O.COD_NAZIONALE AND F.FOGLIO = O.FOGLIO
    AND F.PART_MADRE = O.PARTICELLA AND F.SUB_MADRE = O.SUB AND CAST(F.UNIMM_MADRE AS INTEGER) = O.UNIMM
  LEFT JOIN KEBOUIU S ON S.PKID_UIU = C.SUCCESSOR
  WHERE O.PKID_UIU NOT IN (SELECT PKID_UIU FROM STANDIN_BATCH_UIU)
    AND (S.PKID_UIU IS NULL OR S.PARTICELLA <> O.PARTICELLA OR S.SUB <> O.SUB OR S.UNIMM <> O.UNIMM
      OR (F.FLAG_TIPO_TRASF = '2' AND EXISTS (SELECT 1 FROM STANDIN_BATCH_UIU B JOIN KEBOUIU D ON D.PKID_UIU = B.PKID_UIU
        WHERE D.COD_NAZIONALE = F.COD_NAZIONALE AND D.FOGLIO = F.FOGLIO AND D.PARTICELLA = F.PART_FIGLIA
          AND D.SUB = F.SUB_FIGLIA AND D.UNIMM = CAST(F.UNIMM_FIGLIA AS INTEGER)
          AND NOT EXISTS (SELECT 1 FROM STANDIN_BATCH_CLOSED V JOIN KEBOUIU P ON P.PKID_UIU = V.PKID_UIU
            WHERE V.SUCCESSOR = D.PKID_UIU AND P.PARTICELLA = D.PARTICELLA AND P.SUB = D.SUB AND P.UNIMM = D.UNIMM))));
-- A staged document is linked to the open unit row of its number that the same batch inserted (its
-- DATA_LAV is the batch's save time), as addresses are: a save sends every document of the package
-- again, and one of a unit the batch did not send anew (its old number after a renumbering) is
-- already on that unit's row.
DROP TRIGGER IF EXISTS KEBOUIU_IMM_APPO_LINK;
CREATE TRIGGER KEBOUIU_IMM_APPO_LINK AFTER INSERT ON KEBOUIU_IMM_APPO BEGIN
  INSERT INTO KEBOUIU_IMM (PKID_UIU, PROG_IMM, NOMEFILE, DESCRIZIONE)
  SELECT U.PKID_UIU, NEW.PROG_IMM, NEW.NOMEFILE, NEW.DESCRIZIONE FROM KEBOUIU U
  WHERE U.COD_NAZIONALE = NEW.COD_NAZIONALE AND U.FOGLIO = NEW.FOGLIO AND U.PARTICELLA = NEW.PARTICELLA
    AND U.SUB = NEW.SUB AND U.UNIMM = NEW.UNIMM AND U.DATA_LAV = NEW.DATA_LAV
    AND U.DATA_FINE_VAL = '99991231000000';
END;
COMMIT;
