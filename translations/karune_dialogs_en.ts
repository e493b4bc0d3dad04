<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>karune::GameDialogs</name>
    <message>
        <source>karune の棋譜ではありません（1 行目が棋譜の見出しではありません）</source>
        <translation>Not a karune game record (line 1 is not a game record heading)</translation>
    </message>
    <message>
        <source>棋譜が壊れています（%1 行目）</source>
        <translation>The game record is damaged (line %1)</translation>
    </message>
    <message>
        <source>棋譜にゲームの行がありません</source>
        <translation>The game record has no game lines</translation>
    </message>
    <message>
        <source>棋譜 %1 を開けません</source>
        <translation>Cannot open the game record %1</translation>
    </message>
    <message>
        <source>棋譜 %1 を読めません</source>
        <translation>Cannot read the game record %1</translation>
    </message>
    <message>
        <source>棋譜を開く</source>
        <translation>Open Game Record</translation>
    </message>
    <message>
        <source>棋譜 (*.txt);;すべてのファイル (*)</source>
        <translation>Game records (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>カルネ</source>
        <translation>Karune</translation>
    </message>
    <message>
        <source>接続中は棋譜を再生できません。</source>
        <translation>A game record cannot be replayed while connected.</translation>
    </message>
    <message>
        <source>この棋譜は再生できません。
%1</source>
        <translation>This game record cannot be replayed.
%1</translation>
    </message>
</context>
<context>
    <name>karune::InfoDialogs</name>
    <message>
        <source>カルネ</source>
        <translation>Karune</translation>
    </message>
    <message>
        <source>ＷＥＢページのアドレスが決まっていません。設定ファイルの [WEB] に URL=アドレス と書いてください。</source>
        <translation>No web page address is set. Write URL=address under [WEB] in the settings file.</translation>
    </message>
    <message>
        <source>「%1」は開けません。ＷＥＢページのアドレスには http:、https: または file: で始まるものだけが使えます。</source>
        <translation>“%1” cannot be opened. Only web page addresses that begin with http:, https: or file: can be used.</translation>
    </message>
    <message>
        <source>「%1」を開けませんでした。</source>
        <translation>Could not open “%1”.</translation>
    </message>
</context>
<context>
    <name>karune::ReplayViewer</name>
    <message>
        <source>棋譜再生</source>
        <translation>Game record replay</translation>
    </message>
    <message>
        <source>、</source>
        <extracomment>Between the handles of the players, in seating order.</extracomment>
        <translation>, </translation>
    </message>
    <message>
        <source>%1&#x3000;%2</source>
        <extracomment>The game&apos;s date and time, then its players.</extracomment>
        <translation>%1   %2</translation>
    </message>
    <message>
        <source>%1（途中で切れたゲーム）</source>
        <translation>%1 (game cut short)</translation>
    </message>
    <message>
        <source>|◀ 最初</source>
        <translation>|◀ First</translation>
    </message>
    <message>
        <source>◀ 戻る</source>
        <translation>◀ Back</translation>
    </message>
    <message>
        <source>再生</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>進む ▶</source>
        <translation>Forward ▶</translation>
    </message>
    <message>
        <source>最後 ▶|</source>
        <translation>Last ▶|</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>karune::TForm2</name>
    <message>
        <source>カルネ&#x3000;接続設定</source>
        <translation>Karune - Connection</translation>
    </message>
    <message>
        <source>接続/起動</source>
        <extracomment>Starts the host in host mode, connects to it in client mode.</extracomment>
        <translation>Connect</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>接続形態</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>サーバーとして起動</source>
        <translation>Start as the server</translation>
    </message>
    <message>
        <source>クライアントとしてサーバーに接続</source>
        <translation>Connect to a server as a client</translation>
    </message>
    <message>
        <source>ハンドル名</source>
        <translation>Handle</translation>
    </message>
    <message>
        <source>サーバーアドレス</source>
        <translation>Server address</translation>
    </message>
    <message>
        <source>接続ポート</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>LAN上のサーバー</source>
        <translation>Servers on the LAN</translation>
    </message>
    <message>
        <source>カルネ</source>
        <translation>Karune</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>接続の試みを止めます</source>
        <translation>Stops the attempt to connect</translation>
    </message>
    <message>
        <source>接続中… %1</source>
        <translation>Connecting… %1</translation>
    </message>
</context>
<context>
    <name>karune::TForm3</name>
    <message>
        <source>1999/10/28 Ver1.00 正式版として公開
1999/10/27 Ver0.96 観戦中に席を替えたときのマッチの表示を修正
1999/10/27 Ver0.95 ルール説明を修正、不具合を修正
1999/10/27 Ver0.94 観戦中も手札を整列できるように、不具合を修正
1999/10/26 Ver0.93 ルール説明を追加、不具合を修正
1999/10/26 Ver0.92 設定の保存を追加
1999/10/26 Ver0.91 サウンドの再生を追加、不具合を修正
1999/10/24 Ver0.90 ベータテスト公開を開始</source>
        <translation>1999/10/28 Ver1.00 Released as the official version
1999/10/27 Ver0.96 Fixed matches after watchers change seats
1999/10/27 Ver0.95 Revised the rules text, fixed bugs
1999/10/27 Ver0.94 Hand sorting while watching too, fixed bugs
1999/10/26 Ver0.93 Added the rules text, fixed bugs
1999/10/26 Ver0.92 Added saving of the settings
1999/10/26 Ver0.91 Added sounds, fixed bugs
1999/10/24 Ver0.90 Public beta test began</translation>
    </message>
    <message>
        <source>ベータテストに参加してくださった皆さん
不具合を報告してくださった皆さん
ルールについて意見をくださった皆さん
対戦相手になってくださった皆さん
Qt の開発者の皆さん
IPA フォントの作成者の皆さん
GoogleTest の開発者の皆さん</source>
        <translation>Everyone who took part in the beta test
Everyone who reported a bug
Everyone who gave us their view of the rules
Everyone who played against us
The developers of Qt
The makers of the IPA fonts
The developers of GoogleTest</translation>
    </message>
    <message>
        <source>カルネ&#x3000;バージョン情報</source>
        <translation>About Karune</translation>
    </message>
    <message>
        <source>カルネ Ver.1.00</source>
        <translation>Karune Ver.1.00</translation>
    </message>
    <message>
        <source>β公開版</source>
        <translation>Beta</translation>
    </message>
    <message>
        <source>TCP/IP で遊ぶ七並べ&#x3000;カルネ開発チーム</source>
        <translation>Sevens over TCP/IP   The Karune development team</translation>
    </message>
    <message>
        <source>履歴</source>
        <translation>History</translation>
    </message>
    <message>
        <source>カルネで遊んでくださった皆さん、そして完成までに力を貸してくださった皆さんに、心から感謝します。</source>
        <translation>Our heartfelt thanks to everyone who has played Karune, and to everyone who lent us a hand until it was finished.</translation>
    </message>
    <message>
        <source>ご協力いただいた皆さん（敬称略）</source>
        <translation>With the help of (titles omitted)</translation>
    </message>
    <message>
        <source>謝辞</source>
        <translation>Thanks</translation>
    </message>
</context>
<context>
    <name>karune::TForm4</name>
    <message>
        <source>カルネ&#x3000;対戦者選択</source>
        <translation>Karune - Players</translation>
    </message>
    <message>
        <source>対戦者一覧</source>
        <translation>Players</translation>
    </message>
    <message>
        <source>接続者一覧</source>
        <extracomment>The connected users who will not play in the next game.</extracomment>
        <translation>Connected users</translation>
    </message>
    <message>
        <source>コンピューターを追加</source>
        <translation>Add computer</translation>
    </message>
    <message>
        <source>コンピューターの対戦者（CPU1、CPU2…）を対戦者一覧に加えます</source>
        <translation>Adds a computer player (CPU1, CPU2…) to the players</translation>
    </message>
    <message>
        <source>スコアのクリアー</source>
        <translation>Clear scores</translation>
    </message>
    <message>
        <source>ゲームの開始</source>
        <translation>Start game</translation>
    </message>
    <message>
        <source>ゲームの参加者は最低３人です</source>
        <translation>A game needs at least 3 players</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>カルネ</source>
        <translation>Karune</translation>
    </message>
    <message>
        <source>コンピューターの対戦者を接続できませんでした。</source>
        <translation>Could not connect the computer player.</translation>
    </message>
</context>
<context>
    <name>karune::TForm5</name>
    <message>
        <source>カルネ&#x3000;得点表示</source>
        <translation>Karune - Points</translation>
    </message>
</context>
<context>
    <name>karune::TForm6</name>
    <message>
        <source>カルネ&#x3000;サウンド設定</source>
        <translation>Karune - Sound</translation>
    </message>
    <message>
        <source>サウンドを鳴らす</source>
        <translation>Play sounds</translation>
    </message>
    <message>
        <source>サウンドファイルの指定&#x3000;（空欄の場合は鳴らさない設定として扱います）</source>
        <translation>Sound files   (an empty field plays no sound)</translation>
    </message>
    <message>
        <source>手番が回ってきたとき</source>
        <translation>My turn comes</translation>
    </message>
    <message>
        <source>パスしたきたとき</source>
        <translation>A player passes</translation>
    </message>
    <message>
        <source>優勝者が確定したとき</source>
        <translation>The winner is decided</translation>
    </message>
    <message>
        <source>４パスで敗北決定したとき</source>
        <translation>Out by a 4th pass</translation>
    </message>
    <message>
        <source>ブラウズ</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>カルネ&#x3000;サウンドファイル選択</source>
        <translation>Karune - Choose Sound File</translation>
    </message>
    <message>
        <source>「%1」のファイル名には Shift-JIS で書けない文字があるため、設定ファイルに保存できません。このファイルはこのまま使えますが、次に起動したときは前の設定に戻ります。</source>
        <translation>The file name for “%1” has characters that Shift-JIS cannot write, so it cannot be kept in the settings file. The file plays for this run; the next start goes back to the earlier setting.</translation>
    </message>
    <message>
        <source>、</source>
        <extracomment>Between the names of the cues.</extracomment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>karune::TForm7</name>
    <message>
        <source>前書き</source>
        <translation>Foreword</translation>
    </message>
    <message>
        <source>このルールは、作者がかつて仲間うちで遊んでいたものです。みなさんがご存じの七並べとは、多少違うところがあるかもしれません。</source>
        <translation>These are the rules the author once played by among friends. They may differ a little from the Sevens you know.</translation>
    </message>
    <message>
        <source>ルールを変えられるようにすることも考えましたが、遊ぶ人が全員同じ条件でなければならず、変えられるとかえって揉め事のもとになるだけなので、ルールは変更できないようにしてあります。</source>
        <translation>Rules that could be changed were considered, but everyone who plays must play under the same conditions, and rules that could be changed would only lead to quarrels, so the rules cannot be changed.</translation>
    </message>
    <message>
        <source>１．配り方</source>
        <translation>1. The deal</translation>
    </message>
    <message>
        <source>トランプ５２枚にジョーカー１枚を加えた５３枚をよく切り、全部を参加者に配ります。</source>
        <translation>The 52 playing cards and one Joker, 53 cards in all, are shuffled well and all dealt to the players.</translation>
    </message>
    <message>
        <source>２．開始及びプレイ順序</source>
        <translation>2. The start and the order of play</translation>
    </message>
    <message>
        <source>配り終えたら、全員が手札の７をすべて場に出してからゲームを始めます。</source>
        <translation>After the deal, everyone puts every 7 in their hand on the table, and then the game begins.</translation>
    </message>
    <message>
        <source>席順はコンピュータが無作為に決めます。ダイヤの７を出した人から始め、あとは席順に進みます。</source>
        <translation>The computer decides the seating order at random. The player who put out the 7 of diamonds begins, and play goes on in seating order.</translation>
    </message>
    <message>
        <source>３．基本</source>
        <translation>3. The basics</translation>
    </message>
    <message>
        <source>Ａ←２←３←４←５←６←７</source>
        <translation>A←2←3←4←5←6←7</translation>
    </message>
    <message>
        <source>７→８→９→10→J→Q→K</source>
        <translation>7→8→9→10→J→Q→K</translation>
    </message>
    <message>
        <source>マークごとに、７からつながるように札を出していきます。ある札の７の側の隣の札がまだ出ていなければ、その札は出せません（矢印の向きにしか出せません）。</source>
        <translation>In each suit, cards are played so that they join up with the 7. A card cannot be played while its neighbour on the side of the 7 is not out yet (cards can only be played in the direction of the arrows).</translation>
    </message>
    <message>
        <source>４．Ａ及びＫ</source>
        <translation>4. Aces and Kings</translation>
    </message>
    <message>
        <source>あるマークのＡから７までがすべて出たら、そのマークはＫから続けて出せます。</source>
        <translation>Once A to 7 of a suit are all out, that suit may be continued from the K.</translation>
    </message>
    <message>
        <source>同じように、７からＫまでがすべて出たら、Ａから続けて出せます。</source>
        <translation>Likewise, once 7 to K are all out, it may be continued from the A.</translation>
    </message>
    <message>
        <source>５．ジョーカーの使用</source>
        <translation>5. Using the Joker</translation>
    </message>
    <message>
        <source>今は出せない札ａを持っていて、ほかの人が持っている札ｂが出れば札ａが出せるようになるとき、ジョーカーが使えます。</source>
        <translation>When you hold a card a that cannot be played now but could be played once a card b that another player holds were out, you may use the Joker.</translation>
    </message>
    <message>
        <source>札ａをジョーカーと一緒に出すと、その時点で札ｂが場に出され、手番はジョーカーを出した人の次の人に移ります。一度使ったジョーカーはなくなります。</source>
        <translation>When you play card a together with the Joker, card b is put on the table at that moment, and the turn passes to the player after the one who played the Joker. A Joker once used is gone.</translation>
    </message>
    <message>
        <source>札ｂを自分で持っているときは、ジョーカーは使えません（札ｂを出してください）。</source>
        <translation>When you hold card b yourself, you cannot use the Joker (play card b instead).</translation>
    </message>
    <message>
        <source>６．パス</source>
        <translation>6. Pass</translation>
    </message>
    <message>
        <source>出せる札がないとき、または出したくないときは、３回までパス（手番を次の人に回すこと）ができます。</source>
        <translation>When you have no card you can play, or do not want to play one, you may pass (hand the turn to the next player) up to 3 times.</translation>
    </message>
    <message>
        <source>４回目のパスをすると失格となり、手札をすべて場に出してゲームから抜けます。</source>
        <translation>A 4th pass puts you out: your whole hand goes onto the table and you leave the game.</translation>
    </message>
    <message>
        <source>７．競技の決着</source>
        <translation>7. The end of the game</translation>
    </message>
    <message>
        <source>失格した人は、失格した順に最下位から順位が決まります。</source>
        <translation>Players who are out take the places from the last upward, in the order in which they went out.</translation>
    </message>
    <message>
        <source>手札をすべて場に出した人は上がりとなり、上がった順に１位から順位が決まります。</source>
        <translation>A player who has put their whole hand on the table is finished; those who finish take the places from 1st downward, in the order in which they finished.</translation>
    </message>
    <message>
        <source>全員の順位が決まるとゲーム終了です。</source>
        <translation>The game is over when everyone&apos;s place is decided.</translation>
    </message>
    <message>
        <source>８．得点</source>
        <translation>8. Points</translation>
    </message>
    <message>
        <source>参加人数と順位に応じて、次の点数が得点に加えられます。</source>
        <translation>Depending on the number of players and your place, these points are added to your score.</translation>
    </message>
    <message>
        <source>３人：１位 50点、２位 0点、３位 -50点</source>
        <translation>3 players: 1st 50 points, 2nd 0 points, 3rd -50 points</translation>
    </message>
    <message>
        <source>４人：１位 50点、２位 10点、３位 -10点、４位 -50点</source>
        <translation>4 players: 1st 50 points, 2nd 10 points, 3rd -10 points, 4th -50 points</translation>
    </message>
    <message>
        <source>５人：１位 50点、２位 10点、３位 0点、４位 -10点、５位 -50点</source>
        <translation>5 players: 1st 50 points, 2nd 10 points, 3rd 0 points, 4th -10 points, 5th -50 points</translation>
    </message>
    <message>
        <source>６人：１位 50点、２位 30点、３位 10点、４位 -10点、５位 -30点、６位 -50点</source>
        <translation>6 players: 1st 50 points, 2nd 30 points, 3rd 10 points, 4th -10 points, 5th -30 points, 6th -50 points</translation>
    </message>
    <message>
        <source>カルネ&#x3000;ルール</source>
        <translation>Karune - Rules</translation>
    </message>
    <message>
        <source>上図のように場に札がでている場合</source>
        <translation>With the cards out on the table as above</translation>
    </message>
    <message>
        <source>出せる札のすべて</source>
        <translation>Every card that may be played</translation>
    </message>
    <message>
        <source>出せない札の例</source>
        <translation>Examples of cards that may not be played</translation>
    </message>
    <message>
        <source>不満だ</source>
        <extracomment>&quot;I am not satisfied&quot;: the rules cannot be changed, six jokers dance instead.</extracomment>
        <translation>Not happy!</translation>
    </message>
</context>
<context>
    <name>karune::TGameSummary</name>
    <message>
        <source>カルネ&#x3000;ゲーム結果</source>
        <translation>Karune - Game Result</translation>
    </message>
    <message>
        <source>順位</source>
        <translation>Place</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>今回</source>
        <extracomment>The points of this game.</extracomment>
        <translation>This game</translation>
    </message>
    <message>
        <source>合計</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>次のゲーム</source>
        <translation>Next game</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>－</source>
        <translation>-</translation>
    </message>
    <message>
        <source>カルネ&#x3000;ゲーム結果（中止）</source>
        <translation>Karune - Game Result (Stopped)</translation>
    </message>
</context>
</TS>
