-- Documents of the demo units: on parcel 00102 a picture whose name holds a blank (requested with %20).
-- The pictures and the archive of the pending frazionamento VA0012400 (a PDF, a TIFF and a JPEG)
-- are in standin/demo/files, which scripts/demo copies into the server's files folder.
INSERT INTO KEBOUIU_IMM (PKID_UIU, PROG_IMM, NOMEFILE, DESCRIZIONE) VALUES (110, 1, 'U110 1.jpg', 'Facciata su strada');
