-- The territory window's demo rows: two work lists of DEMO's provinces (Varese and Como) with
-- 30 rows over their sheets, some already worked, some with a kind-7 anomaly, several units per
-- parcel (each unit's row with a PROG_LAV of its own, numbered from 1 in each parcel); a parcel
-- whose history lies on two sheets; pending transformations of kinds 0, 1 and 6.
INSERT INTO KEBOLISTALAV VALUES (20, '012', 2025, '20250310083000', 'Revisione Varese', 5, 1),
 (21, '013', 0, '20250402091500', 'Accatastamenti Como, lotto 2', 6, 1);

INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, UTENTE, ID_LAV, PROG_LAV, MOTI_RICH, UNIMM,
 DATA_LAV, LAST) VALUES
 ('L682', 12, '00101', ' ', 12, 'DEMO', 20, 1, 11, 1, NULL, 1), ('L682', 12, '00101', ' ', 12, 'DEMO', 20, 2, 11, 2, NULL, 1),
 ('L682', 12, '00101', ' ', 12, 'DEMO', 20, 3, 11, 3, NULL, 1), ('L682', 12, '00102', ' ', 12, 'DEMO', 20, 1, 12, 1, '20250320100000', 1),
 ('L682', 12, '00104', ' ', 12, 'DEMO', 20, 1, 11, 1, NULL, 1), ('L682', 12, '00104', ' ', 12, 'DEMO', 20, 2, 11, 2, NULL, 1),
 ('L682', 12, '00105', 'A', 12, 'DEMO', 20, 1, 12, NULL, NULL, 1), ('L682', 12, '00106', ' ', 12, 'DEMO', 20, 1, 11, 1, '20250321110000', 1),
 ('L682', 12, '00107', ' ', 12, 'DEMO', 20, 1, 11, 1, NULL, 1), ('L682', 12, '00108', ' ', 12, 'DEMO', 20, 1, 12, 1, NULL, 1),
 ('L682', 12, '00108', ' ', 12, 'DEMO', 20, 2, 12, 2, NULL, 1), ('L682', 12, '00108', ' ', 12, 'DEMO', 20, 3, 12, 3, NULL, 1),
 ('L682', 12, '00109', ' ', 12, 'DEMO', 20, 1, 11, NULL, NULL, 1), ('L682', 12, '00110', ' ', 12, 'DEMO', 20, 1, 11, 1, '20250322120000', 1),
 ('L682', 12, '00111', ' ', 12, 'DEMO', 20, 1, 11, 2, NULL, 1),
 ('L682', 13, '00007', ' ', 12, 'DEMO', 20, 1, 11, 1, NULL, 1), ('L682', 13, '00007', ' ', 12, 'DEMO', 20, 2, 11, 2, NULL, 1),
 ('L682', 13, '00008', ' ', 12, 'DEMO', 20, 1, 12, 1, NULL, 1), ('L682', 13, '00009', ' ', 12, 'DEMO', 20, 1, 11, NULL, NULL, 1),
 ('L682', 13, '00010', ' ', 12, 'DEMO', 20, 1, 11, 1, NULL, 1), ('L682', 13, '00011', ' ', 12, 'DEMO', 20, 1, 11, 1, NULL, 1),
 ('C933', 1, '00050', ' ', 13, 'DEMO', 21, 1, 11, 1, NULL, 1), ('C933', 1, '00050', ' ', 13, 'DEMO', 21, 2, 11, 2, NULL, 1),
 ('C933', 1, '00051', ' ', 13, 'DEMO', 21, 1, 12, 1, '20250410090000', 1), ('C933', 1, '00052', ' ', 13, 'DEMO', 21, 1, 11, NULL, NULL, 1),
 ('C933', 1, '00053', ' ', 13, 'DEMO', 21, 1, 11, 1, NULL, 1), ('C933', 1, '00053', ' ', 13, 'DEMO', 21, 2, 11, 2, NULL, 1),
 ('C933', 1, '00053', ' ', 13, 'DEMO', 21, 3, 11, 3, NULL, 1), ('C933', 1, '00054', ' ', 13, 'DEMO', 21, 1, 12, 1, NULL, 1),
 ('C933', 1, '00055', 'B', 13, 'DEMO', 21, 1, 11, 1, NULL, 1);
INSERT INTO KEBOANOM VALUES (7, 12, 'L682', 12, '00104', ' '), (7, 12, 'L682', 12, '00108', ' '),
 (7, 13, 'C933', 1, '00053', ' ');

-- Parcel 00201 of Varese moved from sheet 12 to sheet 13; 00202 has two rows of history on sheet 13.
INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, AREA_PART, DATA_INIZIO_VAL, DATA_FINE_VAL) VALUES
 ('L682', 12, '00201', ' ', 640, '20000101000000', '20210228235959'),
 ('L682', 13, '00201', ' ', 640, '20210301000000', '99991231000000'),
 ('L682', 13, '00202', ' ', 300, '20000101000000', '20141231235959'),
 ('L682', 13, '00202', ' ', 310, '20150101000000', '99991231000000'),
 ('C933', 1, '00050', ' ', 900, '20000101000000', '99991231000000'),
 ('C933', 1, '00051', ' ', 420, '20000101000000', '99991231000000');

-- Pending transformations: a split (kind 0) on Varese sheet 13, a merger (kind 1) on Como sheet 1
-- and a change of kind 6 whose two rows generate the same parcel.
INSERT INTO KEBOFRAZUI (ISTATP, COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, PART_FIGLIA,
 SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_DOC, FLAG_TIPO_TRASF, DATA_LAV, FLAG_LAVO, PROT_TIF, SE_ROW_ID) VALUES
 (12, 'L682', 13, 701, '00007', ' ', '1', '00012', ' ', '1', 'T', '0', '20250301000000', '0', 'VA0020001', 31),
 (12, 'L682', 13, 701, '00007', ' ', '2', '00013', ' ', '1', 'T', '0', '20250301000000', '0', 'VA0020001', 32),
 (13, 'C933', 1, 702, '00050', ' ', '1', '00056', ' ', '1', 'T', '1', '20250305000000', '0', 'CO0020002', 33),
 (13, 'C933', 1, 702, '00051', ' ', '1', '00056', ' ', '1', 'T', '1', '20250305000000', '0', 'CO0020002', 34),
 (13, 'C933', 1, 703, '00052', ' ', '1', '00057', 'A', '1', 'U', '6', '20250306000000', '0', 'CO0020003', 35),
 (13, 'C933', 1, 703, '00052', ' ', '2', '00057', 'A', '2', 'U', '6', '20250306000000', '0', 'CO0020003', 36),
 (13, 'C933', 1, 704, '00053', ' ', '1', '00058', ' ', '1', 'T', '0', '20250307000000', '1', 'CO0020004', 37);
