// The recorder's file formats: CSV, and a sigrok session. Plain C++, no toolkit.
#pragma once

enum class CaptureFormat { Csv, Session };
