-- The handheld return of the demo: the work list of the demo package's download (number 1, the
-- package that pelandra_demo_package writes), so that an upload of its results finds the province.
INSERT OR REPLACE INTO KEBOLISTALAV (ID_LAV, PROV_RIF, CAMPAGNA, DATA_IMMI_ELEN, DESCRIZIONE, TIPOLAVORAZIONE, COD_SETTORE)
  VALUES (2801, 'CN', 2006, '20060301000000', 'Sopralluoghi palmare demo', 1, 1);
DELETE FROM KEBOPLAV WHERE ID_LAV = 2801;
INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, PROG_LAV, NUME_SCAR_PALM, LAST)
  VALUES ('A001', 1, '00001', ' ', 4, 2801, 1, 1, 1);
