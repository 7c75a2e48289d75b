#pragma once
// The workspace's documents of the pending transformation: the archive named after its PROT_TIF,
// downloaded into TempFolder on request, unpacked with its folders into DownloadFolder (which
// whatui.dat says whose files it holds) and listed in lstFiles by their paths there ("scan/p1.tif"),
// whose right button pops up the file menu. The program's folders current/, upload/ and load/
// never take an entry: one stored under such a name goes to "_current/..." and so on.
//
//     units.CaricaDocumentazione = [&](std::uint8_t d) { uiudocs::CaricaDocumentazione(units, d); };
//     units.lstFiles.MouseDown = [&](int b, int s, int x, int y) { uiudocs::lstFiles_MouseDown(units, b, x, y); };
#include <cstdint>
#include <string>
#include <vector>

class frmFltUIU;

namespace uiudocs {

inline constexpr const char* kArchivioNonValido = "Archivio della lavorazione non valido.";

// Removes every file and folder of DownloadFolder but the program's own folders.
void SvuotaDocumentazione();
// The paths of the transformation's files in DownloadFolder, folders included, in name order.
std::vector<std::string> FileDocumentazione();

// Brings DownloadFolder up to date for the transformation the workspace shows and lists its files;
// with `download` set the archive is fetched from the server first.
void CaricaDocumentazione(frmFltUIU& workspace, std::uint8_t download);
// Upper-cases the archive name in place, fetches it when `download` is set and unpacks it; false
// when no usable archive exists or it was refused.
bool ScaricaFrazionamentoDWN(std::string& name, std::uint8_t& download);
// The right button pops up the file menu on the selected row's file; pressed on a row (x, y twips
// inside the list, as MouseDown gives them) it first selects that row, so the menu is for the
// file under the pointer.
void lstFiles_MouseDown(frmFltUIU& workspace, int button, int x = -1, int y = -1);

}  // namespace uiudocs
