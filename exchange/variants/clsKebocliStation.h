#pragma once
// The exchange station's context object: its working folders (tmp, tmp/fotoc, tmp/fotoc/upload
// kept; tmp/fglc, its map and zipagg emptied at every start and end), the transit file
// tmptransito.dat, tabelle.mdb and the catalog; no declarations database, no explicit connect.
// InstallStationVariants installs Create and End as clsKebocli's creation and end.
class clsKebocli;

namespace StationContext {

void Create(clsKebocli& ctx);
void End(clsKebocli& ctx);

}  // namespace StationContext
