// The default character: 0 name, 1 gender, 2 chat file, 3 chat name,
// 4 item weights, 5 weapon weights, 6 chattiness, 7 reaction time.
skill 1 { 0 "Bot" 1 "it" 2 "bots/xv_t.c" 3 "xv" 4 "bots/xv_i.c" 5 "bots/xv_w.c" 6 0.5 7 0.8 }
skill 4 { 0 "Bot" 1 "it" 2 "bots/xv_t.c" 3 "xv" 4 "bots/xv_i.c" 5 "bots/xv_w.c" 6 0.8 7 0.3 }
skill 5 { 0 "Bot" 1 "it" 2 "bots/xv_t.c" 3 "xv" 4 "bots/xv_i.c" 5 "bots/xv_w.c" 6 1.0 7 0.1 }
