// Portable: the control identifiers of the main window's children, also used by the offline
// renderer to name its trackbars. Grouped by hundreds: 11xx the top row, 12xx the waveform shape,
// 13xx the oscillator, FM and AM rows, 14xx the envelope and the two labels, 15xx the score box
// and its buttons, 1600 the status bar.
#pragma once

#include <cstdint>

constexpr int32_t OverdriveId = 1102;
constexpr int32_t RecordBoxId = 1103;

constexpr int32_t SquareDutyId = 1201;
constexpr int32_t TriangleApexId = 1202;

constexpr int32_t VoiceWaveformListId = 1301;
constexpr int32_t VoiceLevelId = 1302;  // the output ceiling
constexpr int32_t VoiceOctaveId = 1303;
constexpr int32_t AmWaveformListId = 1304;
constexpr int32_t AmDepthId = 1305;
constexpr int32_t AmOctaveId = 1306;
constexpr int32_t FmWaveformListId = 1307;
constexpr int32_t FmDepthId = 1308;
constexpr int32_t FmOctaveId = 1309;

constexpr int32_t AttackLevelId = 1401;
constexpr int32_t AttackTimeId = 1402;
constexpr int32_t DecayTimeId = 1403;
constexpr int32_t SustainLevelId = 1404;
constexpr int32_t ReleaseTimeId = 1405;
constexpr int32_t KeyCodeLabelId = 1406;
constexpr int32_t SpareLabelId = 1407;  // nothing writes it

constexpr int32_t ScoreBoxId = 1501;
constexpr int32_t PlayButtonId = 1502;
constexpr int32_t StopButtonId = 1503;

constexpr int32_t StatusBarId = 1600;
