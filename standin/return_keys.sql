-- The keys of the return tables: what the handheld's card and the server both keep, so that a
-- card returned again, from any station, adds nothing (a repeat is refused with ORA-20001, which
-- the station takes as "already stored"), while a row or photo the inspector made anew is added.
-- Left out on purpose: a row's DATA_LAV (the station stamps a parcel without photos with the time
-- of the return) and a photo's FILENAME (it carries the return number). A Null counts as ''.
-- Run on every open, so a database made before these keys gets them.
-- A parcel's work in one download.
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_PART_DICH_KEY ON PALMR_PART_DICH (ID_PART, IFNULL(NUME_SCAR, ''),
  IFNULL(COORDX, ''), IFNULL(COORDY, ''), IFNULL(TIPO_LAVO, ''), IFNULL(NUME_FOTO_RICH, ''), IFNULL(FLAG_LAVO, ''),
  IFNULL(COD_AGRONOMO, ''));
-- A survey row of a parcel by its values (the handheld refuses a row equal to one already there).
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_UTIL_RILE_KEY ON PALMR_UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT,
  IFNULL(NOTE, ''), IFNULL(COORDX, ''), IFNULL(COORDY, ''));
-- Plain columns (the table keeps a Null violation as ''): the norms take the heaviest batches, and
-- an expression key slows them beyond what other users may wait.
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_NORME_RILE_KEY ON PALMR_NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE);
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_FAG_RILE_KEY ON PALMR_FAG_RILE (ID_PART, PROG_POLI, IFNULL(SEST_REGO, ''),
  IFNULL(DIST_TRA_FILA, ''), IFNULL(DIST_SU_FILA, ''), IFNULL(NUME_NOCC, ''), IFNULL(NUME_NOCE, ''),
  IFNULL(NUME_MAND, ''), IFNULL(NUME_PIST, ''), IFNULL(NUME_CARR, ''), IFNULL(NUME_CAST, ''), IFNULL(NUME_ALTR, ''),
  IFNULL(FLAG_PROD, ''), IFNULL(FLAG_ERBA, ''));
-- A photo by the parcel, its number on the handheld and what its info file holds: the time it
-- was taken, where and which way. A photo retaken under a freed number, or a second handheld's
-- photo of the same number, was taken at another time.
CREATE UNIQUE INDEX IF NOT EXISTS PALMR_FOTO_RILE_KEY ON PALMR_FOTO_RILE (ID_PART, PROG_FOTO, IFNULL(DATA_LAV, ''),
  IFNULL(COORDX, ''), IFNULL(COORDY, ''), IFNULL(ANGOLO, ''));
