// The USB 3.x chapter 9 requirement table: 379 rows, tag "USB3".
// Rows whose sentence this system quotes carry it; every other row states
// only its section number.
#include "hostchecks/requirements/RequirementTables.h"

const ZelAssertionNumbers USB3_CH9_ASSERTION_NUMBERS[kUsb3Chapter9Rows] = {
    {{"USB3", "4", "4", "7", "1", "1"}}, // 0
    {{"USB3", "4", "4", "7", "1", "2"}}, // 1
    {{"USB3", "4", "4", "7", "1", "3"}}, // 2
    {{"USB3", "4", "4", "7", "1", "4"}}, // 3
    {{"USB3", "4", "4", "7", "1", "5"}}, // 4
    {{"USB3", "4", "4", "7", "1", "6"}}, // 5
    {{"USB3", "4", "4", "7", "1", "7"}}, // 6
    {{"USB3", "4", "4", "7", "1", "8"}}, // 7
    {{"USB3", "4", "4", "7", "1", "9"}}, // 8
    {{"USB3", "8", "5", "6", "7", "6"}}, // 9
    {{"USB3", "8", "5", "6", "7", "7"}}, // 10
    {{"USB3", "8", "5", "6", "7", "8"}}, // 11
    {{"USB3", "8", "5", "6", "7", "9"}}, // 12
    {{"USB3", "8", "5", "6", "7", "10"}}, // 13
    {{"USB3", "9", "1", "1", "1"}}, // 14
    {{"USB3", "9", "1", "1", "2"}}, // 15
    {{"USB3", "9", "1", "1", "3", "1"}}, // 16
    {{"USB3", "9", "1", "1", "3", "2"}}, // 17
    {{"USB3", "9", "1", "1", "3", "3"}}, // 18
    {{"USB3", "9", "1", "1", "3", "4"}}, // 19
    {{"USB3", "9", "1", "1", "3", "5"}}, // 20
    {{"USB3", "9", "1", "1", "3", "6"}}, // 21
    {{"USB3", "9", "1", "1", "3", "7"}}, // 22
    {{"USB3", "9", "1", "1", "3", "8"}}, // 23
    {{"USB3", "9", "1", "1", "3", "9"}}, // 24
    {{"USB3", "9", "1", "1", "3", "10"}}, // 25
    {{"USB3", "9", "1", "1", "3", "11"}}, // 26
    {{"USB3", "9", "1", "1", "3", "12"}}, // 27
    {{"USB3", "9", "1", "1", "6", "3"}}, // 28
    {{"USB3", "9", "1", "1", "6", "4"}}, // 29
    {{"USB3", "9", "1", "1", "6", "5"}}, // 30
    {{"USB3", "9", "1", "1", "6", "6"}}, // 31
    {{"USB3", "9", "1", "1", "6", "7"}}, // 32
    {{"USB3", "9", "1", "1", "6", "8"}}, // 33
    {{"USB3", "9", "1", "1", "6", "9"}}, // 34
    {{"USB3", "9", "1", "1", "6", "10"}}, // 35
    {{"USB3", "9", "1", "1", "6", "11"}}, // 36
    {{"USB3", "9", "2", "5", "2", "1"}}, // 37
    {{"USB3", "9", "2", "5", "2", "2"}}, // 38
    {{"USB3", "9", "2", "5", "2", "3"}}, // 39
    {{"USB3", "9", "2", "5", "2", "4"}}, // 40
    {{"USB3", "9", "2", "5", "2", "5"}}, // 41
    {{"USB3", "9", "2", "5", "2", "6"}}, // 42
    {{"USB3", "9", "2", "5", "2", "7"}}, // 43
    {{"USB3", "9", "2", "5", "2", "8"}}, // 44
    {{"USB3", "9", "2", "5", "2", "9"}}, // 45
    {{"USB3", "9", "2", "5", "2", "10"}}, // 46
    {{"USB3", "9", "2", "5", "2", "11"}}, // 47
    {{"USB3", "9", "2", "5", "2", "12"}}, // 48
    {{"USB3", "9", "2", "5", "2", "13"}}, // 49
    {{"USB3", "9", "2", "5", "2", "14"}}, // 50
    {{"USB3", "9", "2", "5", "2", "15"}}, // 51
    {{"USB3", "9", "3", "1"}}, // 52
    {{"USB3", "9", "3", "2"}}, // 53
    {{"USB3", "9", "4", "2"}}, // 54
    {{"USB3", "9", "4", "2", "1"}}, // 55
    {{"USB3", "9", "4", "2", "2"}}, // 56
    {{"USB3", "9", "4", "2", "3"}}, // 57
    {{"USB3", "9", "4", "2", "4"}}, // 58
    {{"USB3", "9", "4", "2", "5"}}, // 59
    {{"USB3", "9", "4", "2", "6"}}, // 60
    {{"USB3", "9", "4", "2", "7"}}, // 61
    {{"USB3", "9", "4", "2", "8"}}, // 62
    {{"USB3", "9", "4", "2", "9"}}, // 63
    {{"USB3", "9", "4", "3", "1"}}, // 64
    {{"USB3", "9", "4", "3", "2"}}, // 65
    {{"USB3", "9", "4", "3", "3"}}, // 66
    {{"USB3", "9", "4", "3", "4"}}, // 67
    {{"USB3", "9", "4", "3", "5"}}, // 68
    {{"USB3", "9", "4", "3", "6"}}, // 69
    {{"USB3", "9", "4", "3", "7"}}, // 70
    {{"USB3", "9", "4", "3", "9"}}, // 71
    {{"USB3", "9", "4", "3", "10"}}, // 72
    {{"USB3", "9", "4", "3", "11"}}, // 73
    {{"USB3", "9", "4", "3", "12"}}, // 74
    {{"USB3", "9", "4", "3", "13"}}, // 75
    {{"USB3", "9", "4", "3", "14"}}, // 76
    {{"USB3", "9", "4", "3", "15"}}, // 77
    {{"USB3", "9", "4", "3", "16"}}, // 78
    {{"USB3", "9", "4", "5", "1"}}, // 79
    {{"USB3", "9", "4", "5", "2"}}, // 80
    {{"USB3", "9", "4", "5", "3"}}, // 81
    {{"USB3", "9", "4", "5", "4"}}, // 82
    {{"USB3", "9", "4", "5", "5"}}, // 83
    {{"USB3", "9", "4", "5", "6"}}, // 84
    {{"USB3", "9", "4", "5", "7"}}, // 85
    {{"USB3", "9", "4", "5", "8"}}, // 86
    {{"USB3", "9", "4", "5", "9"}}, // 87
    {{"USB3", "9", "4", "5", "10"}}, // 88
    {{"USB3", "9", "4", "5", "11"}}, // 89
    {{"USB3", "9", "4", "5", "12"}}, // 90
    {{"USB3", "9", "4", "5", "13"}}, // 91
    {{"USB3", "9", "4", "5", "14"}}, // 92
    {{"USB3", "9", "4", "5", "15"}}, // 93
    {{"USB3", "9", "4", "5", "16"}}, // 94
    {{"USB3", "9", "4", "5", "17"}}, // 95
    {{"USB3", "9", "4", "5", "18"}}, // 96
    {{"USB3", "9", "4", "5", "19"}}, // 97
    {{"USB3", "9", "4", "5", "20"}}, // 98
    {{"USB3", "9", "4", "5", "21"}}, // 99
    {{"USB3", "9", "4", "5", "22"}}, // 100
    {{"USB3", "9", "4", "5", "23"}}, // 101
    {{"USB3", "9", "4", "5", "24"}}, // 102
    {{"USB3", "9", "4", "5", "25"}}, // 103
    {{"USB3", "9", "4", "5", "26"}}, // 104
    {{"USB3", "9", "4", "5", "27"}}, // 105
    {{"USB3", "9", "4", "5", "28"}}, // 106
    {{"USB3", "9", "4", "5", "29"}}, // 107
    {{"USB3", "9", "4", "5", "30"}}, // 108
    {{"USB3", "9", "4", "5", "31"}}, // 109
    {{"USB3", "9", "4", "5", "32"}}, // 110
    {{"USB3", "9", "4", "5", "33"}}, // 111
    {{"USB3", "9", "4", "5", "34"}}, // 112
    {{"USB3", "9", "4", "5", "35"}}, // 113
    {{"USB3", "9", "4", "5", "36"}}, // 114
    {{"USB3", "9", "4", "5", "37"}}, // 115
    {{"USB3", "9", "4", "5", "38"}}, // 116
    {{"USB3", "9", "4", "5", "39"}}, // 117
    {{"USB3", "9", "4", "5", "40"}}, // 118
    {{"USB3", "9", "4", "5", "41"}}, // 119
    {{"USB3", "9", "4", "5", "42"}}, // 120
    {{"USB3", "9", "4", "5", "43"}}, // 121
    {{"USB3", "9", "4", "5", "44"}}, // 122
    {{"USB3", "9", "4", "5", "45"}}, // 123
    {{"USB3", "9", "4", "5", "46"}}, // 124
    {{"USB3", "9", "4", "5", "47"}}, // 125
    {{"USB3", "9", "4", "5", "48"}}, // 126
    {{"USB3", "9", "4", "5", "49"}}, // 127
    {{"USB3", "9", "4", "5", "50"}}, // 128
    {{"USB3", "9", "4", "5", "51"}}, // 129
    {{"USB3", "9", "4", "5", "52"}}, // 130
    {{"USB3", "9", "4", "5", "53"}}, // 131
    {{"USB3", "9", "4", "5", "54"}}, // 132
    {{"USB3", "9", "4", "5", "55"}}, // 133
    {{"USB3", "9", "4", "5", "56"}}, // 134
    {{"USB3", "9", "4", "5", "57"}}, // 135
    {{"USB3", "9", "4", "5", "58"}}, // 136
    {{"USB3", "9", "4", "5", "59"}}, // 137
    {{"USB3", "9", "4", "5", "60"}}, // 138
    {{"USB3", "9", "4", "5", "61"}}, // 139
    {{"USB3", "9", "4", "9", "8"}}, // 140
    {{"USB3", "9", "4", "9", "9"}}, // 141
    {{"USB3", "9", "4", "9", "10"}}, // 142
    {{"USB3", "9", "4", "9", "11"}}, // 143
    {{"USB3", "9", "4", "9", "13"}}, // 144
    {{"USB3", "9", "4", "9", "14"}}, // 145
    {{"USB3", "9", "4", "9", "15"}}, // 146
    {{"USB3", "9", "4", "9", "16"}}, // 147
    {{"USB3", "9", "4", "9", "17"}}, // 148
    {{"USB3", "9", "4", "9", "18"}}, // 149
    {{"USB3", "9", "4", "9", "19"}}, // 150
    {{"USB3", "9", "4", "9", "20"}}, // 151
    {{"USB3", "9", "4", "9", "21"}}, // 152
    {{"USB3", "9", "4", "9", "22"}}, // 153
    {{"USB3", "9", "4", "9", "23"}}, // 154
    {{"USB3", "9", "4", "9", "24"}}, // 155
    {{"USB3", "9", "4", "9", "25"}}, // 156
    {{"USB3", "9", "4", "9", "26"}}, // 157
    {{"USB3", "9", "4", "9", "27"}}, // 158
    {{"USB3", "9", "4", "9", "28"}}, // 159
    {{"USB3", "9", "6", "1", "8"}}, // 160
    {{"USB3", "9", "6", "1", "9"}}, // 161
    {{"USB3", "9", "6", "1", "10"}}, // 162
    {{"USB3", "9", "6", "1", "11"}}, // 163
    {{"USB3", "9", "6", "1", "12"}}, // 164
    {{"USB3", "9", "6", "2", "1"}}, // 165
    {{"USB3", "9", "6", "2", "2"}}, // 166
    {{"USB3", "9", "6", "2", "3"}}, // 167
    {{"USB3", "9", "6", "2", "4"}}, // 168
    {{"USB3", "9", "6", "2", "5"}}, // 169
    {{"USB3", "9", "6", "2", "7"}}, // 170
    {{"USB3", "9", "6", "2", "1", "1"}}, // 171
    {{"USB3", "9", "6", "2", "1", "2"}}, // 172
    {{"USB3", "9", "6", "2", "1", "3"}}, // 173
    {{"USB3", "9", "6", "2", "1", "4"}}, // 174
    {{"USB3", "9", "6", "2", "1", "5"}}, // 175
    {{"USB3", "9", "6", "2", "2", "1"}}, // 176
    {{"USB3", "9", "6", "2", "2", "2"}}, // 177
    {{"USB3", "9", "6", "2", "2", "3"}}, // 178
    {{"USB3", "9", "6", "2", "2", "4"}}, // 179
    {{"USB3", "9", "6", "2", "2", "5"}}, // 180
    {{"USB3", "9", "6", "2", "2", "6"}}, // 181
    {{"USB3", "9", "6", "2", "2", "7"}}, // 182
    {{"USB3", "9", "6", "2", "2", "8"}}, // 183
    {{"USB3", "9", "6", "2", "2", "9"}}, // 184
    {{"USB3", "9", "6", "2", "2", "10"}}, // 185
    {{"USB3", "9", "6", "2", "2", "11"}}, // 186
    {{"USB3", "9", "6", "2", "2", "12"}}, // 187
    {{"USB3", "9", "6", "2", "2", "13"}}, // 188
    {{"USB3", "9", "6", "2", "2", "14"}}, // 189
    {{"USB3", "9", "6", "2", "2", "15"}}, // 190
    {{"USB3", "9", "6", "2", "2", "16"}}, // 191
    {{"USB3", "9", "6", "2", "2", "17"}}, // 192
    {{"USB3", "9", "6", "2", "3", "1"}}, // 193
    {{"USB3", "9", "6", "2", "3", "2"}}, // 194
    {{"USB3", "9", "6", "2", "3", "3"}}, // 195
    {{"USB3", "9", "6", "2", "3", "4"}}, // 196
    {{"USB3", "9", "6", "2", "3", "5"}}, // 197
    {{"USB3", "9", "6", "2", "3", "6"}}, // 198
    {{"USB3", "9", "6", "2", "3", "7"}}, // 199
    {{"USB3", "9", "6", "2", "4", "1"}}, // 200
    {{"USB3", "9", "6", "2", "4", "2"}}, // 201
    {{"USB3", "9", "6", "2", "4", "3"}}, // 202
    {{"USB3", "9", "6", "2", "4", "4"}}, // 203
    {{"USB3", "9", "6", "2", "5", "1"}}, // 204
    {{"USB3", "9", "6", "2", "5", "2"}}, // 205
    {{"USB3", "9", "6", "2", "5", "3"}}, // 206
    {{"USB3", "9", "6", "2", "5", "4"}}, // 207
    {{"USB3", "9", "6", "2", "5", "5"}}, // 208
    {{"USB3", "9", "6", "2", "5", "6"}}, // 209
    {{"USB3", "9", "6", "2", "5", "7"}}, // 210
    {{"USB3", "9", "6", "2", "5", "8"}}, // 211
    {{"USB3", "9", "6", "2", "5", "9"}}, // 212
    {{"USB3", "9", "6", "2", "5", "10"}}, // 213
    {{"USB3", "9", "6", "2", "5", "11"}}, // 214
    {{"USB3", "9", "6", "2", "5", "12"}}, // 215
    {{"USB3", "9", "6", "2", "5", "13"}}, // 216
    {{"USB3", "9", "6", "2", "5", "14"}}, // 217
    {{"USB3", "9", "6", "2", "5", "15"}}, // 218
    {{"USB3", "9", "6", "2", "5", "16"}}, // 219
    {{"USB3", "9", "6", "2", "6", "1"}}, // 220
    {{"USB3", "9", "6", "2", "6", "2"}}, // 221
    {{"USB3", "9", "6", "2", "6", "3"}}, // 222
    {{"USB3", "9", "6", "2", "7", "1"}}, // 223
    {{"USB3", "9", "6", "2", "7", "2"}}, // 224
    {{"USB3", "9", "6", "2", "7", "3"}}, // 225
    {{"USB3", "9", "6", "2", "7", "4"}}, // 226
    {{"USB3", "9", "6", "2", "7", "5"}}, // 227
    {{"USB3", "9", "6", "2", "7", "6"}}, // 228
    {{"USB3", "9", "6", "2", "7", "7"}}, // 229
    {{"USB3", "9", "6", "2", "7", "8"}}, // 230
    {{"USB3", "9", "6", "2", "7", "9"}}, // 231
    {{"USB3", "9", "6", "2", "7", "10"}}, // 232
    {{"USB3", "9", "6", "2", "7", "11"}}, // 233
    {{"USB3", "9", "6", "2", "7", "12"}}, // 234
    {{"USB3", "9", "6", "2", "7", "13"}}, // 235
    {{"USB3", "9", "6", "2", "7", "14"}}, // 236
    {{"USB3", "9", "6", "2", "7", "15"}}, // 237
    {{"USB3", "9", "6", "2", "7", "16"}}, // 238
    {{"USB3", "9", "6", "2", "7", "17"}}, // 239
    {{"USB3", "9", "6", "2", "7", "18"}}, // 240
    {{"USB3", "9", "6", "2", "7", "19"}}, // 241
    {{"USB3", "9", "6", "2", "7", "20"}}, // 242
    {{"USB3", "9", "6", "2", "7", "21"}}, // 243
    {{"USB3", "9", "6", "2", "7", "22"}}, // 244
    {{"USB3", "9", "6", "2", "7", "23"}}, // 245
    {{"USB3", "9", "6", "2", "7", "24"}}, // 246
    {{"USB3", "9", "6", "2", "7", "25"}}, // 247
    {{"USB3", "9", "6", "2", "7", "26"}}, // 248
    {{"USB3", "9", "6", "2", "7", "27"}}, // 249
    {{"USB3", "9", "6", "2", "7", "28"}}, // 250
    {{"USB3", "9", "6", "2", "7", "29"}}, // 251
    {{"USB3", "9", "6", "2", "7", "30"}}, // 252
    {{"USB3", "9", "6", "2", "7", "31"}}, // 253
    {{"USB3", "9", "6", "2", "7", "32"}}, // 254
    {{"USB3", "9", "6", "2", "7", "33"}}, // 255
    {{"USB3", "9", "6", "2", "7", "34"}}, // 256
    {{"USB3", "9", "6", "2", "7", "35"}}, // 257
    {{"USB3", "9", "6", "2", "7", "36"}}, // 258
    {{"USB3", "9", "6", "2", "7", "37"}}, // 259
    {{"USB3", "9", "6", "2", "7", "38"}}, // 260
    {{"USB3", "9", "6", "4", "1"}}, // 261
    {{"USB3", "9", "6", "4", "2"}}, // 262
    {{"USB3", "9", "6", "4", "3"}}, // 263
    {{"USB3", "9", "6", "4", "4"}}, // 264
    {{"USB3", "9", "6", "4", "5"}}, // 265
    {{"USB3", "9", "6", "4", "6"}}, // 266
    {{"USB3", "9", "6", "4", "7"}}, // 267
    {{"USB3", "9", "6", "4", "8"}}, // 268
    {{"USB3", "9", "6", "4", "9"}}, // 269
    {{"USB3", "9", "6", "4", "10"}}, // 270
    {{"USB3", "9", "6", "4", "11"}}, // 271
    {{"USB3", "9", "6", "4", "12"}}, // 272
    {{"USB3", "9", "6", "4", "13"}}, // 273
    {{"USB3", "9", "6", "4", "14"}}, // 274
    {{"USB3", "9", "6", "4", "15"}}, // 275
    {{"USB3", "9", "6", "4", "16"}}, // 276
    {{"USB3", "9", "6", "4", "17"}}, // 277
    {{"USB3", "9", "6", "4", "18"}}, // 278
    {{"USB3", "9", "6", "4", "19"}}, // 279
    {{"USB3", "9", "6", "4", "20"}}, // 280
    {{"USB3", "9", "6", "4", "21"}}, // 281
    {{"USB3", "9", "6", "4", "22"}}, // 282
    {{"USB3", "9", "6", "4", "23"}}, // 283
    {{"USB3", "9", "6", "4", "24"}}, // 284
    {{"USB3", "9", "6", "4", "25"}}, // 285
    {{"USB3", "9", "6", "4", "26"}}, // 286
    {{"USB3", "9", "6", "4", "27"}}, // 287
    {{"USB3", "9", "6", "4", "28"}}, // 288
    {{"USB3", "9", "6", "4", "29"}}, // 289
    {{"USB3", "9", "6", "4", "30"}}, // 290
    {{"USB3", "9", "6", "4", "31"}}, // 291
    {{"USB3", "9", "6", "4", "32"}}, // 292
    {{"USB3", "9", "6", "4", "33"}}, // 293
    {{"USB3", "9", "6", "4", "34"}}, // 294
    {{"USB3", "9", "6", "4", "35"}}, // 295
    {{"USB3", "9", "6", "4", "36"}}, // 296
    {{"USB3", "9", "6", "4", "37"}}, // 297
    {{"USB3", "9", "6", "4", "38"}}, // 298
    {{"USB3", "9", "6", "4", "39"}}, // 299
    {{"USB3", "9", "6", "4", "40"}}, // 300
    {{"USB3", "9", "6", "4", "41"}}, // 301
    {{"USB3", "9", "6", "4", "42"}}, // 302
    {{"USB3", "9", "6", "4", "43"}}, // 303
    {{"USB3", "9", "6", "4", "44"}}, // 304
    {{"USB3", "9", "6", "4", "45"}}, // 305
    {{"USB3", "9", "6", "4", "46"}}, // 306
    {{"USB3", "9", "6", "4", "47"}}, // 307
    {{"USB3", "9", "6", "4", "48"}}, // 308
    {{"USB3", "9", "6", "4", "49"}}, // 309
    {{"USB3", "9", "6", "4", "50"}}, // 310
    {{"USB3", "9", "6", "4", "51"}}, // 311
    {{"USB3", "9", "6", "4", "52"}}, // 312
    {{"USB3", "9", "6", "4", "53"}}, // 313
    {{"USB3", "9", "6", "4", "54"}}, // 314
    {{"USB3", "9", "6", "4", "55"}}, // 315
    {{"USB3", "9", "6", "4", "56"}}, // 316
    {{"USB3", "9", "6", "4", "57"}}, // 317
    {{"USB3", "9", "6", "4", "58"}}, // 318
    {{"USB3", "9", "6", "4", "59"}}, // 319
    {{"USB3", "9", "6", "4", "60"}}, // 320
    {{"USB3", "9", "6", "4", "61"}}, // 321
    {{"USB3", "9", "6", "4", "62"}}, // 322
    {{"USB3", "9", "6", "4", "63"}}, // 323
    {{"USB3", "9", "6", "4", "64"}}, // 324
    {{"USB3", "9", "6", "4", "65"}}, // 325
    {{"USB3", "9", "6", "4", "66"}}, // 326
    {{"USB3", "9", "6", "4", "67"}}, // 327
    {{"USB3", "9", "6", "4", "68"}}, // 328
    {{"USB3", "9", "6", "4", "69"}}, // 329
    {{"USB3", "9", "6", "4", "70"}}, // 330
    {{"USB3", "9", "6", "4", "71"}}, // 331
    {{"USB3", "9", "6", "4", "72"}}, // 332
    {{"USB3", "9", "6", "4", "73"}}, // 333
    {{"USB3", "9", "6", "4", "74"}}, // 334
    {{"USB3", "9", "6", "4", "75"}}, // 335
    {{"USB3", "9", "6", "4", "76"}}, // 336
    {{"USB3", "9", "6", "4", "77"}}, // 337
    {{"USB3", "9", "6", "4", "78"}}, // 338
    {{"USB3", "9", "6", "4", "79"}}, // 339
    {{"USB3", "9", "6", "4", "80"}}, // 340
    {{"USB3", "9", "6", "4", "81"}}, // 341
    {{"USB3", "9", "6", "4", "82"}}, // 342
    {{"USB3", "9", "6", "4", "83"}}, // 343
    {{"USB3", "9", "6", "4", "84"}}, // 344
    {{"USB3", "9", "6", "4", "85"}}, // 345
    {{"USB3", "9", "6", "4", "86"}}, // 346
    {{"USB3", "9", "6", "4", "87"}}, // 347
    {{"USB3", "9", "6", "4", "88"}}, // 348
    {{"USB3", "9", "6", "4", "89"}}, // 349
    {{"USB3", "9", "6", "4", "90"}}, // 350
    {{"USB3", "9", "6", "4", "91"}}, // 351
    {{"USB3", "9", "6", "4", "92"}}, // 352
    {{"USB3", "9", "6", "4", "93"}}, // 353
    {{"USB3", "9", "6", "4", "94"}}, // 354
    {{"USB3", "9", "6", "4", "95"}}, // 355
    {{"USB3", "9", "6", "4", "96"}}, // 356
    {{"USB3", "9", "6", "4", "97"}}, // 357
    {{"USB3", "9", "6", "4", "98"}}, // 358
    {{"USB3", "9", "6", "4", "99"}}, // 359
    {{"USB3", "9", "6", "4", "100"}}, // 360
    {{"USB3", "9", "6", "4", "101"}}, // 361
    {{"USB3", "9", "6", "4", "102"}}, // 362
    {{"USB3", "9", "6", "4", "103"}}, // 363
    {{"USB3", "9", "6", "4", "104"}}, // 364
    {{"USB3", "9", "6", "4", "105"}}, // 365
    {{"USB3", "9", "6", "4", "106"}}, // 366
    {{"USB3", "9", "6", "4", "107"}}, // 367
    {{"USB3", "9", "6", "4", "108"}}, // 368
    {{"USB3", "9", "6", "4", "109"}}, // 369
    {{"USB3", "9", "6", "4", "110"}}, // 370
    {{"USB3", "9", "6", "4", "111"}}, // 371
    {{"USB3", "9", "6", "4", "112"}}, // 372
    {{"USB3", "9", "6", "9", "4"}}, // 373
    {{"USB3", "9", "6", "9", "5"}}, // 374
    {{"USB3", "9", "6", "9", "6"}}, // 375
    {{"USB3", "9", "6", "9", "7"}}, // 376
    {{"USB3", "9", "6", "9", "8"}}, // 377
    {{"USB3", "10", "2"}}, // 378
};

// Rows with a full sentence don't repeat their section number, so only the index ties them to it:
// row 227, on bDescriptorType being 10h, belongs to 9.6.2.7.5, which is USB3_9_6_2_7_5 = 227. A
// sentence placed one row off would be logged under the wrong requirement with no build error.
// Numbered placeholder rows can be checked by eye against the number array; the quoted ones need
// their index compared. Replacing a placeholder with a sentence keeps every index, whereas a
// dropped comma joins two texts, shifts the rest up by one and leaves row 378 null.
const char* const USB3_CH9_ASSERTION_STRINGS[kUsb3Chapter9Rows] = {
    "USB3 requirement 4.4.7.1.1.", // 0
    "USB3 requirement 4.4.7.1.2.", // 1
    "USB3 requirement 4.4.7.1.3.", // 2
    "USB3 requirement 4.4.7.1.4.", // 3
    "USB3 requirement 4.4.7.1.5.", // 4
    "USB3 requirement 4.4.7.1.6.", // 5
    "USB3 requirement 4.4.7.1.7.", // 6
    "USB3 requirement 4.4.7.1.8.", // 7
    "USB3 requirement 4.4.7.1.9.", // 8
    "USB3 requirement 8.5.6.7.6.", // 9
    "USB3 requirement 8.5.6.7.7.", // 10
    "USB3 requirement 8.5.6.7.8.", // 11
    "USB3 requirement 8.5.6.7.9.", // 12
    "USB3 requirement 8.5.6.7.10.", // 13
    "Devices must have a corresponding configuration value for a valid configuration index.", // 14
    "Devices must support being set to Addressed/Configured state.", // 15
    "USB3 requirement 9.1.1.3.1.", // 16
    "USB3 requirement 9.1.1.3.2.", // 17
    "USB3 requirement 9.1.1.3.3.", // 18
    "USB3 requirement 9.1.1.3.4.", // 19
    "USB3 requirement 9.1.1.3.5.", // 20
    "USB3 requirement 9.1.1.3.6.", // 21
    "USB3 requirement 9.1.1.3.7.", // 22
    "USB3 requirement 9.1.1.3.8.", // 23
    "USB3 requirement 9.1.1.3.9.", // 24
    "USB3 requirement 9.1.1.3.10.", // 25
    "USB3 requirement 9.1.1.3.11.", // 26
    "USB3 requirement 9.1.1.3.12.", // 27
    "USB3 requirement 9.1.1.6.3.", // 28
    "USB3 requirement 9.1.1.6.4.", // 29
    "USB3 requirement 9.1.1.6.5.", // 30
    "USB3 requirement 9.1.1.6.6.", // 31
    "USB3 requirement 9.1.1.6.7.", // 32
    "USB3 requirement 9.1.1.6.8.", // 33
    "USB3 requirement 9.1.1.6.9.", // 34
    "USB3 requirement 9.1.1.6.10.", // 35
    "USB3 requirement 9.1.1.6.11.", // 36
    "USB3 requirement 9.2.5.2.1.", // 37
    "USB3 requirement 9.2.5.2.2.", // 38
    "USB3 requirement 9.2.5.2.3.", // 39
    "USB3 requirement 9.2.5.2.4.", // 40
    "USB3 requirement 9.2.5.2.5.", // 41
    "USB3 requirement 9.2.5.2.6.", // 42
    "USB3 requirement 9.2.5.2.7.", // 43
    "USB3 requirement 9.2.5.2.8.", // 44
    "USB3 requirement 9.2.5.2.9.", // 45
    "USB3 requirement 9.2.5.2.10.", // 46
    "USB3 requirement 9.2.5.2.11.", // 47
    "USB3 requirement 9.2.5.2.12.", // 48
    "USB3 requirement 9.2.5.2.13.", // 49
    "USB3 requirement 9.2.5.2.14.", // 50
    "USB3 requirement 9.2.5.2.15.", // 51
    "In response to a read control transfer, devices must return up to the length of data as specified in the wLength field of the Setup request", // 52
    "USB3 requirement 9.3.2.", // 53
    "Device shall not set the Halt feature on the Control pipe upon receipt of an unsupported or invalid request", // 54
    "USB3 requirement 9.4.2.1.", // 55
    "USB3 requirement 9.4.2.2.", // 56
    "USB3 requirement 9.4.2.3.", // 57
    "USB3 requirement 9.4.2.4.", // 58
    "USB3 requirement 9.4.2.5.", // 59
    "USB3 requirement 9.4.2.6.", // 60
    "USB3 requirement 9.4.2.7.", // 61
    "USB3 requirement 9.4.2.8.", // 62
    "USB3 requirement 9.4.2.9.", // 63
    "USB3 requirement 9.4.3.1.", // 64
    "Devices must support a valid GetDescriptor(Device) request.", // 65
    "USB3 requirement 9.4.3.3.", // 66
    "USB3 requirement 9.4.3.4.", // 67
    "Devices must support a valid GetDescriptor(String) request.", // 68
    "Devices must support a valid GetDescriptor(Configuration) request.", // 69
    "USB3 requirement 9.4.3.7.", // 70
    "USB3 requirement 9.4.3.9.", // 71
    "USB3 requirement 9.4.3.10.", // 72
    "USB3 requirement 9.4.3.11.", // 73
    "USB3 requirement 9.4.3.12.", // 74
    "USB3 requirement 9.4.3.13.", // 75
    "USB3 requirement 9.4.3.14.", // 76
    "USB3 requirement 9.4.3.15.", // 77
    "USB3 requirement 9.4.3.16.", // 78
    "USB3 requirement 9.4.5.1.", // 79
    "USB3 requirement 9.4.5.2.", // 80
    "USB3 requirement 9.4.5.3.", // 81
    "USB3 requirement 9.4.5.4.", // 82
    "USB3 requirement 9.4.5.5.", // 83
    "USB3 requirement 9.4.5.6.", // 84
    "USB3 requirement 9.4.5.7.", // 85
    "USB3 requirement 9.4.5.8.", // 86
    "USB3 requirement 9.4.5.9.", // 87
    "USB3 requirement 9.4.5.10.", // 88
    "USB3 requirement 9.4.5.11.", // 89
    "USB3 requirement 9.4.5.12.", // 90
    "USB3 requirement 9.4.5.13.", // 91
    "USB3 requirement 9.4.5.14.", // 92
    "USB3 requirement 9.4.5.15.", // 93
    "USB3 requirement 9.4.5.16.", // 94
    "USB3 requirement 9.4.5.17.", // 95
    "USB3 requirement 9.4.5.18.", // 96
    "USB3 requirement 9.4.5.19.", // 97
    "USB3 requirement 9.4.5.20.", // 98
    "USB3 requirement 9.4.5.21.", // 99
    "USB3 requirement 9.4.5.22.", // 100
    "USB3 requirement 9.4.5.23.", // 101
    "USB3 requirement 9.4.5.24.", // 102
    "Devices must support a GetStatus() Standard Request.", // 103
    "USB3 requirement 9.4.5.26.", // 104
    "USB3 requirement 9.4.5.27.", // 105
    "USB3 requirement 9.4.5.28.", // 106
    "USB3 requirement 9.4.5.29.", // 107
    "USB3 requirement 9.4.5.30.", // 108
    "USB3 requirement 9.4.5.31.", // 109
    "USB3 requirement 9.4.5.32.", // 110
    "USB3 requirement 9.4.5.33.", // 111
    "USB3 requirement 9.4.5.34.", // 112
    "USB3 requirement 9.4.5.35.", // 113
    "USB3 requirement 9.4.5.36.", // 114
    "USB3 requirement 9.4.5.37.", // 115
    "USB3 requirement 9.4.5.38.", // 116
    "USB3 requirement 9.4.5.39.", // 117
    "USB3 requirement 9.4.5.40.", // 118
    "USB3 requirement 9.4.5.41.", // 119
    "USB3 requirement 9.4.5.42.", // 120
    "USB3 requirement 9.4.5.43.", // 121
    "USB3 requirement 9.4.5.44.", // 122
    "USB3 requirement 9.4.5.45.", // 123
    "USB3 requirement 9.4.5.46.", // 124
    "USB3 requirement 9.4.5.47.", // 125
    "USB3 requirement 9.4.5.48.", // 126
    "USB3 requirement 9.4.5.49.", // 127
    "USB3 requirement 9.4.5.50.", // 128
    "USB3 requirement 9.4.5.51.", // 129
    "USB3 requirement 9.4.5.52.", // 130
    "USB3 requirement 9.4.5.53.", // 131
    "USB3 requirement 9.4.5.54.", // 132
    "USB3 requirement 9.4.5.55.", // 133
    "USB3 requirement 9.4.5.56.", // 134
    "USB3 requirement 9.4.5.57.", // 135
    "USB3 requirement 9.4.5.58.", // 136
    "USB3 requirement 9.4.5.59.", // 137
    "USB3 requirement 9.4.5.60.", // 138
    "USB3 requirement 9.4.5.61.", // 139
    "USB3 requirement 9.4.9.8.", // 140
    "USB3 requirement 9.4.9.9.", // 141
    "USB3 requirement 9.4.9.10.", // 142
    "USB3 requirement 9.4.9.11.", // 143
    "USB3 requirement 9.4.9.13.", // 144
    "USB3 requirement 9.4.9.14.", // 145
    "USB3 requirement 9.4.9.15.", // 146
    "USB3 requirement 9.4.9.16.", // 147
    "USB3 requirement 9.4.9.17.", // 148
    "USB3 requirement 9.4.9.18.", // 149
    "USB3 requirement 9.4.9.19.", // 150
    "USB3 requirement 9.4.9.20.", // 151
    "USB3 requirement 9.4.9.21.", // 152
    "USB3 requirement 9.4.9.22.", // 153
    "USB3 requirement 9.4.9.23.", // 154
    "USB3 requirement 9.4.9.24.", // 155
    "USB3 requirement 9.4.9.25.", // 156
    "USB3 requirement 9.4.9.26.", // 157
    "USB3 requirement 9.4.9.27.", // 158
    "USB3 requirement 9.4.9.28.", // 159
    "USB3 requirement 9.6.1.8.", // 160
    "USB3 requirement 9.6.1.9.", // 161
    "USB3 requirement 9.6.1.10.", // 162
    "USB3 requirement 9.6.1.11.", // 163
    "USB3 requirement 9.6.1.12.", // 164
    "USB3 requirement 9.6.2.1.", // 165
    "USB3 requirement 9.6.2.2.", // 166
    "USB3 requirement 9.6.2.3.", // 167
    "USB3 requirement 9.6.2.4.", // 168
    "USB3 requirement 9.6.2.5.", // 169
    "USB3 requirement 9.6.2.7.", // 170
    "USB3 requirement 9.6.2.1.1.", // 171
    "USB3 requirement 9.6.2.1.2.", // 172
    "USB3 requirement 9.6.2.1.3.", // 173
    "USB3 requirement 9.6.2.1.4.", // 174
    "USB3 requirement 9.6.2.1.5.", // 175
    "USB3 requirement 9.6.2.2.1.", // 176
    "USB3 requirement 9.6.2.2.2.", // 177
    "USB3 requirement 9.6.2.2.3.", // 178
    "USB3 requirement 9.6.2.2.4.", // 179
    "USB3 requirement 9.6.2.2.5.", // 180
    "USB3 requirement 9.6.2.2.6.", // 181
    "USB3 requirement 9.6.2.2.7.", // 182
    "USB3 requirement 9.6.2.2.8.", // 183
    "USB3 requirement 9.6.2.2.9.", // 184
    "USB3 requirement 9.6.2.2.10.", // 185
    "USB3 requirement 9.6.2.2.11.", // 186
    "USB3 requirement 9.6.2.2.12.", // 187
    "USB3 requirement 9.6.2.2.13.", // 188
    "USB3 requirement 9.6.2.2.14.", // 189
    "USB3 requirement 9.6.2.2.15.", // 190
    "USB3 requirement 9.6.2.2.16.", // 191
    "USB3 requirement 9.6.2.2.17.", // 192
    "USB3 requirement 9.6.2.3.1.", // 193
    "USB3 requirement 9.6.2.3.2.", // 194
    "USB3 requirement 9.6.2.3.3.", // 195
    "USB3 requirement 9.6.2.3.4.", // 196
    "USB3 requirement 9.6.2.3.5.", // 197
    "USB3 requirement 9.6.2.3.6.", // 198
    "USB3 requirement 9.6.2.3.7.", // 199
    "USB3 requirement 9.6.2.4.1.", // 200
    "USB3 requirement 9.6.2.4.2.", // 201
    "USB3 requirement 9.6.2.4.3.", // 202
    "USB3 requirement 9.6.2.4.4.", // 203
    "USB3 requirement 9.6.2.5.1.", // 204
    "USB3 requirement 9.6.2.5.2.", // 205
    "USB3 requirement 9.6.2.5.3.", // 206
    "USB3 requirement 9.6.2.5.4.", // 207
    "USB3 requirement 9.6.2.5.5.", // 208
    "USB3 requirement 9.6.2.5.6.", // 209
    "USB3 requirement 9.6.2.5.7.", // 210
    "USB3 requirement 9.6.2.5.8.", // 211
    "USB3 requirement 9.6.2.5.9.", // 212
    "USB3 requirement 9.6.2.5.10.", // 213
    "USB3 requirement 9.6.2.5.11.", // 214
    "USB3 requirement 9.6.2.5.12.", // 215
    "USB3 requirement 9.6.2.5.13.", // 216
    "USB3 requirement 9.6.2.5.14.", // 217
    "USB3 requirement 9.6.2.5.15.", // 218
    "USB3 requirement 9.6.2.5.16.", // 219
    "USB3 requirement 9.6.2.6.1.", // 220
    "USB3 requirement 9.6.2.6.2.", // 221
    "USB3 requirement 9.6.2.6.3.", // 222
    "A Configuration Summary Descriptor shall not be present unless the device has more than one configuration.", // 223
    "If implemented, each function presented by the device that does not appear in all configurations shall be represented by a separate Configuration Summary Descriptor.  A function that appears in all configurations may optionally be represented by a Configuration Summary Descriptor.", // 224
    "USB3 requirement 9.6.2.7.3.", // 225
    "USB3 requirement 9.6.2.7.4.", // 226
    "The bDescriptorType field of the Configuration Summary Descriptor shall be set to 10h (DEVICE_CAPABILITY).", // 227
    "The bDevCapabilityType field of the Configuration Summary Descriptor shall be set to 10h (CONFIGURATION SUMMARY).", // 228
    "The bcdVersion field of the Configuration Summary Descriptor shall be set to 0100h.", // 229
    "The bClass field, the bSubClass field, and the bProtocol field of the Configuration Summary Descriptor shall together be equal to the corresponding Class/Subclass/Protocol triple of a USB Function that belongs to one or more configurations.", // 230
    "USB3 requirement 9.6.2.7.9.", // 231
    "Each bConfigurationIndex in the Configuration Summary Descriptor contains the index for a configuration containing this class/subclass/protocol.", // 232
    "USB3 requirement 9.6.2.7.11.", // 233
    "USB3 requirement 9.6.2.7.12.", // 234
    "USB3 requirement 9.6.2.7.13.", // 235
    "USB3 requirement 9.6.2.7.14.", // 236
    "USB3 requirement 9.6.2.7.15.", // 237
    "USB3 requirement 9.6.2.7.16.", // 238
    "USB3 requirement 9.6.2.7.17.", // 239
    "USB3 requirement 9.6.2.7.18.", // 240
    "USB3 requirement 9.6.2.7.19.", // 241
    "USB3 requirement 9.6.2.7.20.", // 242
    "USB3 requirement 9.6.2.7.21.", // 243
    "USB3 requirement 9.6.2.7.22.", // 244
    "USB3 requirement 9.6.2.7.23.", // 245
    "USB3 requirement 9.6.2.7.24.", // 246
    "USB3 requirement 9.6.2.7.25.", // 247
    "USB3 requirement 9.6.2.7.26.", // 248
    "USB3 requirement 9.6.2.7.27.", // 249
    "USB3 requirement 9.6.2.7.28.", // 250
    "USB3 requirement 9.6.2.7.29.", // 251
    "USB3 requirement 9.6.2.7.30.", // 252
    "USB3 requirement 9.6.2.7.31.", // 253
    "USB3 requirement 9.6.2.7.32.", // 254
    "USB3 requirement 9.6.2.7.33.", // 255
    "USB3 requirement 9.6.2.7.34.", // 256
    "USB3 requirement 9.6.2.7.35.", // 257
    "USB3 requirement 9.6.2.7.36.", // 258
    "USB3 requirement 9.6.2.7.37.", // 259
    "USB3 requirement 9.6.2.7.38.", // 260
    "USB3 requirement 9.6.4.1.", // 261
    "USB3 requirement 9.6.4.2.", // 262
    "The Interface Association descriptor returned in response to a GetDescriptor(Configuration) request must return the number of contiguous interfaces that are associated with this function in the bInterfaceCount field.", // 263
    "The Interface Association descriptor returned in response to a GetDescriptor(Configuration) request must not contain zero in the bFunctionClass field.", // 264
    "USB3 requirement 9.6.4.5.", // 265
    "The Interface Association descriptor returned in response to a GetDescriptor(Configuration) request must return the value of 0x08 in the bLength field", // 266
    "USB3 requirement 9.6.4.7.", // 267
    "USB3 requirement 9.6.4.8.", // 268
    "USB3 requirement 9.6.4.9.", // 269
    "USB3 requirement 9.6.4.10.", // 270
    "USB3 requirement 9.6.4.11.", // 271
    "USB3 requirement 9.6.4.12.", // 272
    "USB3 requirement 9.6.4.13.", // 273
    "USB3 requirement 9.6.4.14.", // 274
    "USB3 requirement 9.6.4.15.", // 275
    "USB3 requirement 9.6.4.16.", // 276
    "USB3 requirement 9.6.4.17.", // 277
    "USB3 requirement 9.6.4.18.", // 278
    "USB3 requirement 9.6.4.19.", // 279
    "USB3 requirement 9.6.4.20.", // 280
    "USB3 requirement 9.6.4.21.", // 281
    "USB3 requirement 9.6.4.22.", // 282
    "USB3 requirement 9.6.4.23.", // 283
    "USB3 requirement 9.6.4.24.", // 284
    "USB3 requirement 9.6.4.25.", // 285
    "USB3 requirement 9.6.4.26.", // 286
    "USB3 requirement 9.6.4.27.", // 287
    "USB3 requirement 9.6.4.28.", // 288
    "USB3 requirement 9.6.4.29.", // 289
    "USB3 requirement 9.6.4.30.", // 290
    "USB3 requirement 9.6.4.31.", // 291
    "USB3 requirement 9.6.4.32.", // 292
    "USB3 requirement 9.6.4.33.", // 293
    "USB3 requirement 9.6.4.34.", // 294
    "USB3 requirement 9.6.4.35.", // 295
    "USB3 requirement 9.6.4.36.", // 296
    "USB3 requirement 9.6.4.37.", // 297
    "USB3 requirement 9.6.4.38.", // 298
    "USB3 requirement 9.6.4.39.", // 299
    "USB3 requirement 9.6.4.40.", // 300
    "USB3 requirement 9.6.4.41.", // 301
    "USB3 requirement 9.6.4.42.", // 302
    "USB3 requirement 9.6.4.43.", // 303
    "USB3 requirement 9.6.4.44.", // 304
    "USB3 requirement 9.6.4.45.", // 305
    "USB3 requirement 9.6.4.46.", // 306
    "USB3 requirement 9.6.4.47.", // 307
    "USB3 requirement 9.6.4.48.", // 308
    "USB3 requirement 9.6.4.49.", // 309
    "USB3 requirement 9.6.4.50.", // 310
    "USB3 requirement 9.6.4.51.", // 311
    "USB3 requirement 9.6.4.52.", // 312
    "USB3 requirement 9.6.4.53.", // 313
    "USB3 requirement 9.6.4.54.", // 314
    "USB3 requirement 9.6.4.55.", // 315
    "USB3 requirement 9.6.4.56.", // 316
    "USB3 requirement 9.6.4.57.", // 317
    "USB3 requirement 9.6.4.58.", // 318
    "USB3 requirement 9.6.4.59.", // 319
    "USB3 requirement 9.6.4.60.", // 320
    "USB3 requirement 9.6.4.61.", // 321
    "USB3 requirement 9.6.4.62.", // 322
    "USB3 requirement 9.6.4.63.", // 323
    "USB3 requirement 9.6.4.64.", // 324
    "USB3 requirement 9.6.4.65.", // 325
    "USB3 requirement 9.6.4.66.", // 326
    "USB3 requirement 9.6.4.67.", // 327
    "USB3 requirement 9.6.4.68.", // 328
    "USB3 requirement 9.6.4.69.", // 329
    "USB3 requirement 9.6.4.70.", // 330
    "USB3 requirement 9.6.4.71.", // 331
    "USB3 requirement 9.6.4.72.", // 332
    "USB3 requirement 9.6.4.73.", // 333
    "USB3 requirement 9.6.4.74.", // 334
    "USB3 requirement 9.6.4.75.", // 335
    "USB3 requirement 9.6.4.76.", // 336
    "USB3 requirement 9.6.4.77.", // 337
    "USB3 requirement 9.6.4.78.", // 338
    "USB3 requirement 9.6.4.79.", // 339
    "USB3 requirement 9.6.4.80.", // 340
    "USB3 requirement 9.6.4.81.", // 341
    "USB3 requirement 9.6.4.82.", // 342
    "USB3 requirement 9.6.4.83.", // 343
    "USB3 requirement 9.6.4.84.", // 344
    "USB3 requirement 9.6.4.85.", // 345
    "USB3 requirement 9.6.4.86.", // 346
    "USB3 requirement 9.6.4.87.", // 347
    "USB3 requirement 9.6.4.88.", // 348
    "USB3 requirement 9.6.4.89.", // 349
    "USB3 requirement 9.6.4.90.", // 350
    "USB3 requirement 9.6.4.91.", // 351
    "USB3 requirement 9.6.4.92.", // 352
    "USB3 requirement 9.6.4.93.", // 353
    "USB3 requirement 9.6.4.94.", // 354
    "USB3 requirement 9.6.4.95.", // 355
    "USB3 requirement 9.6.4.96.", // 356
    "USB3 requirement 9.6.4.97.", // 357
    "USB3 requirement 9.6.4.98.", // 358
    "USB3 requirement 9.6.4.99.", // 359
    "USB3 requirement 9.6.4.100.", // 360
    "USB3 requirement 9.6.4.101.", // 361
    "USB3 requirement 9.6.4.102.", // 362
    "USB3 requirement 9.6.4.103.", // 363
    "USB3 requirement 9.6.4.104.", // 364
    "USB3 requirement 9.6.4.105.", // 365
    "USB3 requirement 9.6.4.106.", // 366
    "USB3 requirement 9.6.4.107.", // 367
    "USB3 requirement 9.6.4.108.", // 368
    "USB3 requirement 9.6.4.109.", // 369
    "USB3 requirement 9.6.4.110.", // 370
    "USB3 requirement 9.6.4.111.", // 371
    "USB3 requirement 9.6.4.112.", // 372
    "bLength of a UNICODE string descriptor is 2 + length in bytes of the string.", // 373
    "USB3 requirement 9.6.9.5.", // 374
    "The bDescriptorType of all string descriptors must be 3.", // 375
    "String descriptor Zero for all languages returns a string descriptor that contains an array of 2-byte LANGID codes supported by the device.", // 376
    "USB3 requirement 9.6.9.8.", // 377
    "USB3 requirement 10.2.", // 378
};
