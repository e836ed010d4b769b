// SPDX-License-Identifier: MIT
.pragma library

// The plain-language notes of the cells page, built only from measured values and the thresholds the
// module read back. Pure, so the page merely binds and the wording can be checked on data.
//
// `s` carries the model values the rules read: cellCount, dV, balancing, balanceCount, iMax, iMin,
// cMax, cMin, avgV, current, temp, tempMax, soc, soh, protReported. `prot` is the map of protValues()
// while protReported is true (null otherwise). Each row is { t: title, c: colour, d: description }.
function rows(s, prot) {
    if (!(s.cellCount > 0)) {
        return [row(qsTr("等待数据"), "#ffb547",
                    qsTr("尚未收到电芯电压。连接模块或切到真实数据源后，这里会基于实测值给出意见。"))]
    }
    return [
        row(qsTr("电压一致性"), "#35c2ff", consistency(s)),
        row(qsTr("电流"), "#a99bff", currentNote(s.current)),
        row(qsTr("温度"), "#ff5a6a", temperatureNote(s, prot)),
        row("SOC", "#34e08a",
            qsTr("当前 ") + s.soc.toFixed(1) + qsTr("%。SOC 是剩余电量占额定容量的估算比例，")
            + qsTr("由安时积分配合电压修正得到，长时间静置后会有漂移；")
            + qsTr("它是估算值而非实测容量，满充后显示 99% 属正常。")),
        row("SOH", "#ffb547",
            qsTr("当前 ") + s.soh.toFixed(1) + qsTr("%。SOH 是当前可放出容量相对额定容量的比例，")
            + qsTr("反映老化程度；短期波动不代表衰减，要看几个月尺度的趋势。")),
        row(qsTr("内阻"), "#9db3d2",
            qsTr("当前固件不上报内阻，CSV 中该列写 0。内阻的意义：同样电流下内阻越大压降越大、")
            + qsTr("发热越多，电芯老化通常先表现为内阻上升。若需要该指标，")
            + qsTr("得由下位机增加测量并纳入上报协议。"))
    ]
}

function consistency(s) {
    // The spread is shown with 3 decimals; compare what the user reads, not the binary residue of
    // a subtraction (0.020 must count as 20 mV).
    var spreadMv = Math.round(s.dV * 1e6) / 1e3
    var balance
    if (spreadMv >= 20) {
        balance = qsTr("压差已达到下位机 20 mV 的旁路门槛，")
            + (s.balancing ? qsTr("当前正旁路 ") + s.balanceCount + qsTr(" 节；") : qsTr("但均衡未启动；"))
            + qsTr("下位机每轮只挑最高的 4 串旁路，压差是阶梯式下降，不会一次拉平。")
    } else {
        balance = qsTr("压差低于 20 mV 门槛，下位机不会启动旁路，这个区间对可放出容量影响很小。")
    }
    return qsTr("最高 #") + s.iMax + " " + s.cMax.toFixed(3) + qsTr(" V，最低 #") + s.iMin + " " + s.cMin.toFixed(3)
        + qsTr(" V，平均 ") + s.avgV.toFixed(3) + qsTr(" V。") + balance
}

function currentNote(current) {
    var direction = Math.abs(current) < 0.5 ? qsTr("基本静置") : current > 0 ? qsTr("充电中") : qsTr("放电中")
    return qsTr("干路电流 ") + current.toFixed(2) + qsTr(" A（") + direction + qsTr("；正为充电、负为放电）。")
        + qsTr("电流越大，线阻与内阻造成的压降越明显，单体压差会被放大，")
        + qsTr("所以判断一致性最好在静置或小电流时看。")
}

function temperatureNote(s, prot) {
    var text = qsTr("实测 ") + s.temp.toFixed(1) + qsTr(" °C，本次峰值 ") + s.tempMax.toFixed(1) + qsTr(" °C。")
    if (!s.protReported || !prot)
        return text + qsTr("尚未读回模块保护参数（0x24），无法给出阈值余量。")
    var otc = number(prot.otc), otd = number(prot.otd), utc = number(prot.utc), utd = number(prot.utd)
    text += qsTr("模块生效阈值：充电过温 ") + otc + qsTr(" °C、放电过温 ") + otd + qsTr(" °C、充电低温 ") + utc
        + qsTr(" °C、放电低温 ") + utd + qsTr(" °C。")
    var limit = Math.min(otc, otd)
    if (s.tempMax >= limit) return text + qsTr("峰值已触及过温阈值，会触发保护关断。")
    if (s.tempMax >= limit - 5) return text + qsTr("距过温阈值不足 5 °C，注意散热。")
    return text + qsTr("距过温阈值还有 ") + (limit - s.tempMax).toFixed(1) + qsTr(" °C 余量。")
}

// A missing or unreadable threshold reads as 0, as the model's own number conversion would give.
function number(v) {
    var n = Number(v)
    return isFinite(n) ? n : 0
}

function row(t, c, d) {
    return { t: t, c: c, d: d }
}
