/* The ranking and preference tables run from C: the records laid out as a C
 * compiler lays them out. Answers 0, or the 1-based row of the first miss
 * (preference rows counted after the ranking rows). */
#include <stddef.h>

#include "smart-bridge/media/tests/ranking_cases.h"

int media_ranking_in_c(void);

static int same_selection(const ZYLMediaSelection* a, const ZYLMediaSelection* b) {
  const ZYLCodecProfile* p = &a->profile;
  const ZYLCodecProfile* q = &b->profile;
  return a->codec == b->codec && a->mode == b->mode && a->fullRange == b->fullRange && p->width == q->width &&
         p->height == q->height && p->fps == q->fps && p->bitDepth == q->bitDepth && p->bitrate == q->bitrate &&
         p->lowLatency == q->lowLatency && p->hdr == q->hdr && p->chroma444 == q->chroma444;
}

int media_ranking_in_c(void) {
  const size_t rankings = sizeof ranking_cases / sizeof ranking_cases[0];
  const size_t preferences = sizeof preference_cases / sizeof preference_cases[0];
  size_t i;
  for (i = 0; i < rankings; ++i) {
    const ranking_case* c = &ranking_cases[i];
    const ZYLMediaEvaluation got = ZYLMediaEvaluateCandidates(&c->request, &c->constraints, c->candidates, c->count,
                                                              c->has_rules ? &c->rules : NULL);
    if (got.status != c->status || got.reason != c->reason || got.verified != c->verified ||
        !same_selection(&got.selection, &c->chosen))
      return (int)i + 1;
  }
  for (i = 0; i < preferences; ++i) {
    const preference_case* c = &preference_cases[i];
    if (ZYLMediaBetter(&c->a, &c->b, &c->request, c->with_rules) != c->a_wins ||
        ZYLMediaBetter(&c->b, &c->a, &c->request, c->with_rules) != 0)
      return (int)(rankings + i) + 1;
  }
  return 0;
}
