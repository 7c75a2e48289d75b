-- Download numbers: the station's downloads start above the numbers the demo rows already hold
-- (1 for the handheld demo package's parcels, 901 to 903 in the download demo), so that a new
-- download never shares its number with the parcels of another work list.
UPDATE STANDIN_SEQUENCES SET VALUE = 1000 WHERE NAME = 'PALM_SCARICHI_SEQ' AND VALUE < 1000;
