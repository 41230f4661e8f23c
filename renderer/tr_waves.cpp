// The five wave tables and their lookup.
#include <cmath>

#include "renderer/tr_import.h"
#include "renderer/tr_shade.h"
#include "renderer/tr_tess.h"

// Each table holds one period of a wave, filled once by R_InitWaveTables, which must run before
// RB_EvalWaveForm gives useful results. Evaluation turns time into a table position, wraps it and
// scales the entry.
float tr_sinTable[FUNCTABLE_SIZE];
float tr_squareTable[FUNCTABLE_SIZE];
float tr_triangleTable[FUNCTABLE_SIZE];
float tr_sawToothTable[FUNCTABLE_SIZE];
float tr_inverseSawToothTable[FUNCTABLE_SIZE];

void R_InitWaveTables(void) {
  for (int i = 0; i < FUNCTABLE_SIZE; i++) {
    tr_sinTable[i] = static_cast<float>(sin(i * 360.0 / (FUNCTABLE_SIZE - 1) * M_PI / 180.0));
    tr_squareTable[i] = i < FUNCTABLE_SIZE / 2 ? 1.0f : -1.0f;
    tr_sawToothTable[i] = static_cast<float>(i) / FUNCTABLE_SIZE;
    tr_inverseSawToothTable[i] = 1.0f - tr_sawToothTable[i];
    if (i < FUNCTABLE_SIZE / 4) {
      tr_triangleTable[i] = static_cast<float>(i) / (FUNCTABLE_SIZE / 4);
    } else if (i < FUNCTABLE_SIZE / 2) {
      // The second quarter mirrors the first and the second half negates the first half, so
      // entries must be filled in rising order.
      tr_triangleTable[i] = 1.0f - tr_triangleTable[i - FUNCTABLE_SIZE / 4];
    } else {
      tr_triangleTable[i] = -tr_triangleTable[i - FUNCTABLE_SIZE / 2];
    }
  }
}

const float *TableForFunc(int func) {
  switch (func) {
    case GF_SIN: return tr_sinTable;
    case GF_SQUARE: return tr_squareTable;
    case GF_TRIANGLE: return tr_triangleTable;
    case GF_SAWTOOTH: return tr_sawToothTable;
    case GF_INVERSE_SAWTOOTH: return tr_inverseSawToothTable;
    default: break;
  }
  R_Error(ERRK_DROP, "TableForFunc called with invalid function '%d' in shader '%s'\n", func,
          tess.shader ? tess.shader->name : "");
}

float RB_EvalWaveForm(const waveForm_t *wave, float time, float phaseOffset) {
  const float *table = TableForFunc(wave->func);
  // One unit is one period: phase 0.25, time 2 and frequency 0.5 give 1.25, which wraps to a
  // quarter of the table. A triangle peaks there at 1, so base 1 and amplitude 0.5 return 1.5.
  const float x = (wave->phase + phaseOffset + time * wave->frequency) * FUNCTABLE_SIZE;
  // Truncation toward zero; the mask keeps any whole number in the table.
  const long long whole = std::isfinite(x) && fabsf(x) < 9e18f ? static_cast<long long>(x) : 0;
  return wave->base + table[whole & FUNCTABLE_MASK] * wave->amplitude;
}
