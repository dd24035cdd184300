/*
 * Holds the status texts in the order of their codes: entry 4 belongs to StatusReady.
 */
#include "protocol/status_text.h"

const char* const g_statusText[StatusCount] = {
    "通信错误", "等待从机连接", "Boot1 运行", "Boot2 运行", "就绪", "波特率设置错误",
};
