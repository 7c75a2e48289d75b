#!/usr/bin/env python3
"""Demo data of a download for the stand-in: a work list over two comuni with about 600 parcels.

Writes SQL on standard output, to run on the stand-in's database after its demo data is loaded:

    python3 standin/demo_download.py | sqlite3 build/demo/server/server.db

"--grid N" makes each sheet N x N parcels in place of 10 x 10 (the end-to-end test takes 3: a few
dozen parcels on the same comuni, sheets and work list).

Per comune three sheets of 10 x 10 parcels on a grid (VARESE's tables are its sheets 21-23;
AGRA, a comune kept by tables, has them as tables 1-3), each parcel a polygon ring in KEBOPART with
its centroid in KEBOCENT and two declared uses; the sheets' outlines in KEBOFGLC; an orthophoto
footprint in KEBOFOTQ covering the comune; the work items of its own list 30 (a third to inspect,
a third for photos only, a third to check; the demo's other lists are left alone); inspectors with
and without a birth date; norms and the earlier results of a few parcels. Running it twice changes
nothing: it first removes its own rows, and a parcel of its list that a download in progress holds
(one of a user's, not the demo's own 901-903) stays held by it.
"""

import argparse

LIST = 30
# code, ISTATP, x of the first sheet, whether the comune numbers its sheets by tables (FLAG_CATA 1)
COMUNI = [("L682", 12, 1480000.0, False), ("A085", 12, 1483000.0, True)]
SHEETS = (21, 22, 23)
COLS, ROWS = 10, 10
W, H = 50.0, 40.0  # parcel size in map units
Y0 = 5070000.0
OPEN = "99991231000000"


def ring(x0, y0, x1, y1):
    pts = [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]
    return "POLYGON((" + ", ".join(f"{x:.2f} {y:.2f}" for x, y in pts) + "))"


def q(text):
    return "'" + str(text).replace("'", "''") + "'"


def main():
    global COLS, ROWS
    parser = argparse.ArgumentParser(description="Demo data of a download for the stand-in.")
    parser.add_argument("--grid", type=int, default=COLS, help="parcels per side of each sheet")
    COLS = ROWS = max(1, parser.parse_args().grid)
    out = ["BEGIN;"]
    codes = ", ".join(q(c) for c, _, _, _ in COMUNI)
    sheets = ", ".join(str(s) for s in SHEETS)
    for table in ("KEBOPART", "KEBOCENT", "KEBOFGLC", "KEBOUTIL"):
        out.append(f"DELETE FROM {table} WHERE COD_NAZIONALE IN ({codes}) AND FOGLIO IN ({sheets});")
    # The downloads users made of the list since the last run keep their parcels.
    out.append("DROP TABLE IF EXISTS temp.DEMO_HELD;")
    out.append("CREATE TEMP TABLE DEMO_HELD AS SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, NUME_SCAR_PALM "
               f"FROM KEBOPLAV WHERE ID_LAV = {LIST} AND NUME_SCAR_PALM IS NOT NULL "
               "AND NUME_SCAR_PALM NOT IN (901, 902, 903);")
    out.append(f"DELETE FROM KEBOPLAV WHERE ID_LAV = {LIST};")
    out.append(f"DELETE FROM KEBOLISTALAV WHERE ID_LAV = {LIST};")
    out.append("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR IN (901, 902, 903);")
    out.append("DELETE FROM KEBOFOTQ WHERE VOLO = 'DEMO';")
    for t in ("PALM_UTIL_RILE", "PALM_FAG_RILE", "PALM_NORME_RILE"):
        out.append(f"DELETE FROM {t} WHERE ID_PART LIKE 'L6820021%' OR ID_PART LIKE 'A0850021%';")
    out.append("DELETE FROM KEBOTCIN WHERE COD_TECNICO IN ('T0002', 'T0003');")
    out.append("DELETE FROM PALM_NORME WHERE CODI_NORMA IN ('N02', 'N03');")
    out.append("DELETE FROM KEBOCODS_REGI WHERE COD_REGI IN ('001002', '002001', '002002');")

    out.append(f"INSERT INTO KEBOLISTALAV VALUES ({LIST}, '012', 2025, '20250110000000', "
               "'Demo palmare: Varese e Agra', 2, 1);")
    for code, istatp, xc, tables in COMUNI:
        for s, sheet in enumerate(SHEETS):
            sx = xc + s * (COLS * W + 20)
            tavola = s + 1 if tables else sheet
            out.append("INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA, SHAPE, SE_ROW_ID, "
                       f"ISTATP, FLAG_STATO) VALUES ({q(code)}, {sheet}, '0', 'A', 'V', {tavola}, "
                       f"{q(ring(sx, Y0, sx + COLS * W, Y0 + ROWS * H))}, {100 + s}, {istatp}, 0);")
            for k in range(COLS * ROWS):
                col, row = k % COLS, k // COLS
                x0, y0 = sx + col * W, Y0 + row * H
                part = f"{k + 1:05d}"
                shape = ring(x0 + 1, y0 + 1, x0 + W - 1, y0 + H - 1)
                area = (W - 2) * (H - 2)
                out.append("INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, AREA_PART, DATA_INIZIO_VAL, "
                           f"DATA_FINE_VAL, SHAPE) VALUES ({q(code)}, {sheet}, {q(part)}, ' ', {area:.2f}, "
                           f"'20000101000000', '{OPEN}', {q(shape)});")
                out.append(f"INSERT INTO KEBOCENT VALUES ({q(code)}, {sheet}, {q(part)}, ' ', '{OPEN}', "
                           f"'{x0 + W / 2:.2f} {y0 + H / 2:.2f}');")
                moti = (0, 11, 12)[k % 3]
                # Earlier downloads hold a few parcels of the last sheet of the first comune.
                taken = "NULL"
                if code == COMUNI[0][0] and sheet == SHEETS[-1] and k < 9:
                    taken = "901" if k < 6 else "903"
                out.append("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, UTENTE, ID_LAV, "
                           f"PROG_LAV, MOTI_RICH, LAST, NUME_SCAR_PALM) VALUES ({q(code)}, {sheet}, {q(part)}, ' ', "
                           f"{istatp}, 'DEMO', {LIST}, 1, {moti}, 1, {taken});")
                out.append(f"INSERT INTO KEBOUTIL VALUES ({q(code)}, {sheet}, {q(part)}, ' ', '{OPEN}', '001002', "
                           f"{area * 0.75:.2f}), ({q(code)}, {sheet}, {q(part)}, ' ', '{OPEN}', '002001', "
                           f"{area * 0.25:.2f});")
                if sheet == SHEETS[0] and k < 10:
                    id_part = f"{code}{sheet:04d}{part}_"
                    out.append(f"INSERT INTO PALM_UTIL_RILE VALUES ({q(id_part)}, '001', '002', {x0 + 5:.2f}, "
                               f"{y0 + 5:.2f}, 'rilievo 2023', '20230601000000'), ({q(id_part)}, '001', '002', "
                               f"{x0 + 6:.2f}, {y0 + 6:.2f}, 'rilievo 2024', '20240601000000');")
                    out.append(f"INSERT INTO PALM_NORME_RILE VALUES ({q(id_part)}, 'N01', {k % 2}, '20240601000000');")
                    out.append(f"INSERT INTO PALM_FAG_RILE VALUES ({q(id_part)}, 1, '20240601000000', 'S', 5, 4, "
                               f"{k}, 0, 0, 0, 0, 0, 0, 'S', 'N');")
        x1 = xc + len(SHEETS) * (COLS * W + 20)
        out.append(f"INSERT INTO KEBOFOTQ VALUES ('DEMO', {q(code)}, "
                   f"{q(ring(xc - 100, Y0 - 100, x1 + 100, Y0 + ROWS * H + 100))});")
    out.append("INSERT INTO KEBOCODS_REGI VALUES ('001002', 'Seminativo irriguo', 1, 1, 2), "
               "('002001', 'Vigneto da vino', 1, 2, 1);")
    out.append("INSERT INTO KEBOTCIN VALUES ('T0002', 'Bianchi Anna', NULL, '012', '99991231000000'), "
               "('T0003', 'D''Amico Luca', '19750912000000', '012', '99991231000000');")
    out.append("INSERT INTO PALM_NORME VALUES ('N02', 'Fasce tampone lungo l''acqua'), ('N03', 'Copertura invernale');")
    # Earlier downloads: two of the demo user (one whose parcels are already free), one of another user.
    out.append("INSERT INTO PALM_SCARICHI VALUES (901, 'demo', 'Scarico di gennaio', '20250115093000'), "
               "(902, 'DEMO', 'Scarico senza particelle', NULL), (903, 'ANNA', 'Scarico di un altro utente', "
               "'20250120080000');")
    same = ("H.COD_NAZIONALE = KEBOPLAV.COD_NAZIONALE AND H.FOGLIO = KEBOPLAV.FOGLIO AND "
            "H.PARTICELLA = KEBOPLAV.PARTICELLA AND H.SUB IS KEBOPLAV.SUB")
    out.append(f"UPDATE KEBOPLAV SET NUME_SCAR_PALM = (SELECT H.NUME_SCAR_PALM FROM temp.DEMO_HELD H WHERE {same}) "
               f"WHERE ID_LAV = {LIST} AND EXISTS (SELECT 1 FROM temp.DEMO_HELD H WHERE {same});")
    out.append("DROP TABLE temp.DEMO_HELD;")
    out.append("COMMIT;")
    print("\n".join(out))


if __name__ == "__main__":
    main()
