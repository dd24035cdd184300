#pragma once

// Texts of the link's status codes, by code.
inline constexpr const char* g_statusText[] = {
    "通信错误", "等待从机连接", "Boot1 运行", "Boot2 运行", "就绪", "波特率设置错误",
};
