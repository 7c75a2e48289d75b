/*
 * Gives the commands of one menu the numbers by which code tells them apart.
 */
#pragma once
// Command ids of menu 128.
namespace cmd {
// Unscoped with a fixed unsigned type, so cmd::Layers serves as the plain number 32781 without a
// cast. The list is not in numeric order: check a new id against all of it.
enum : unsigned {
    DefaultView = 32774, Layers = 32781, CenterGpsPos = 32777, CenterCursorPos = 32778, ZoomHilited = 32779,
    CenterHilited = 32780, ZoomIn = 32802, ZoomOut = 32803, ZoomInAlt = 32798, ZoomOutAlt = 32776,
    CursorOnGps = 32787, ShowInformation = 32789, Search = 32790, SearchNext = 32791, Draw = 32792,
    DeleteHilited = 32793, EndDraw = 32795, GpsTrace = 32796, GpsDebug = 32797, ChangeFuse = 32788,
    CompassCalib = 32799, CompassOnOff = 32800,
    CurrentParcelByPoint = 32807, CurrentParcelFromList = 32809, CurrentParcelInfo = 32810,
    SurveyEligibility = 32812, SurveyFag = 32816, SurveyCompliance = 32813, FieldPhoto = 32801,
    FinishParcelWork = 32814, Statistics = 32815,
    AppExit = 57665,
};
}  // namespace cmd
